// Time-stamp dialog (159): six fields of a local date and time.
#pragma once
#include <cstdint>

#include "dialogs/CTansuDialog.h"

class CDlgTimestamp : public CTansuDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_TIME_YEAR = 1110,
        IDC_TIME_MONTH = 1111,
        IDC_TIME_DAY = 1112,
        IDC_TIME_HOUR = 1113,
        IDC_TIME_MINUTE = 1114,
        IDC_TIME_SECOND = 1115
    };
    explicit CDlgTimestamp(QWidget *parent = nullptr);

    // The local broken-down time of a calendar time (seconds since 1970).
    void SetTime(int64_t calendarTime);
    // The calendar time of the six fields in local time, daylight saving decided by the system.
    // Month 0 counts as January and a day outside the month as its nearest day (1 or the
    // month's last), so that the result always names the date the fields show in that month.
    int64_t GetTime() const;

    int32_t m_year = 1980, m_month = 1, m_day = 1, m_hour = 0, m_minute = 0, m_second = 0;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
