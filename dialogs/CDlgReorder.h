// Reorder dialog (161): the member names in a list, moved up and down with their indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/CTansuDialog.h"

class CDlgReorder : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_REORDER_LIST = 1120, IDC_REORDER_UP = 1121, IDC_REORDER_DOWN = 1122 };
    explicit CDlgReorder(QWidget *parent = nullptr);

    // Takes the names (the caller's list is emptied) and one member index per name.
    void SetData(std::vector<std::string> &names, const std::vector<uint16_t> &order);
    // The order as rearranged, as many elements as were set.
    std::vector<uint16_t> GetOrder() const { return m_order; }

protected:
    bool OnInitDialog() override;

private:
    void Move(int delta);

    std::vector<std::string> m_names;  // CP932; released once listed
    std::vector<uint16_t> m_order;
};
