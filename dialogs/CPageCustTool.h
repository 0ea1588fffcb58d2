// Environment sheet, page "ﾂｰﾙ" (149): editor with its jump option, picture viewer, text pager.
#pragma once
#include <string>

#include "dialogs/CPropertySheet.h"

class CPageCustTool : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_EDITOR = 1054,
        IDC_JUMPOPTION = 1055,
        IDC_GRAPHICVIEW = 1056,
        IDC_TEXTPAGER = 1057,
        IDC_BROWSE_EDITOR = 1058,
        IDC_BROWSE_GRAPHIC = 1059,
        IDC_BROWSE_PAGER = 1060
    };
    CPageCustTool();

    std::string m_editor, m_jumpOption, m_graphicView, m_textPager;  // CP932

    // The path a browse button stores: in lower case where that names the same file (on a
    // case-sensitive file system another spelling would name another file or none).
    static std::string StoredPath(const std::string &dosPath);

protected:
    void DoDataExchange(DataExchange &dx) override;

private:
    void Browse(int editId, const char *title);
};
