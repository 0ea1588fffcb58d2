#include "dialogs/CDlgTimestamp.h"

#include <algorithm>
#include <ctime>

using dialog_parts::Ctl;

CDlgTimestamp::CDlgTimestamp(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("タイムスタンプの変更"));
    Build({{Ctl::Row},
           {Ctl::Edit, IDC_TIME_YEAR, "", 5},
           {Ctl::Static, 0, "年"},
           {Ctl::Edit, IDC_TIME_MONTH, "", 3},
           {Ctl::Static, 0, "月"},
           {Ctl::Edit, IDC_TIME_DAY, "", 3},
           {Ctl::Static, 0, "日"},
           {Ctl::Edit, IDC_TIME_HOUR, "", 3},
           {Ctl::Static, 0, "時"},
           {Ctl::Edit, IDC_TIME_MINUTE, "", 3},
           {Ctl::Static, 0, "分"},
           {Ctl::Edit, IDC_TIME_SECOND, "", 3},
           {Ctl::Static, 0, "秒"},
           {Ctl::End}});
    AddOkCancel();
}

void CDlgTimestamp::DoDataExchange(DataExchange &dx) {
    dx.Int(IDC_TIME_YEAR, m_year);
    dx.Range(IDC_TIME_YEAR, m_year, 1980, 2036);
    dx.Int(IDC_TIME_MONTH, m_month);
    dx.Range(IDC_TIME_MONTH, m_month, 0, 12);
    dx.Int(IDC_TIME_DAY, m_day);
    dx.Int(IDC_TIME_HOUR, m_hour);
    dx.Range(IDC_TIME_HOUR, m_hour, 0, 23);
    dx.Int(IDC_TIME_MINUTE, m_minute);
    dx.Range(IDC_TIME_MINUTE, m_minute, 0, 59);
    dx.Int(IDC_TIME_SECOND, m_second);
    dx.Range(IDC_TIME_SECOND, m_second, 0, 59);
}

void CDlgTimestamp::SetTime(int64_t calendarTime) {
    const std::time_t t = static_cast<std::time_t>(calendarTime);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return;
    m_year = tm.tm_year + 1900;
    m_month = tm.tm_mon + 1;
    m_day = tm.tm_mday;
    m_hour = tm.tm_hour;
    m_minute = tm.tm_min;
    m_second = tm.tm_sec;
}

namespace {

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

int64_t CDlgTimestamp::GetTime() const {
    // The fields stay within the ranges OK accepts; a caller that set others gets them clamped too.
    const int year = std::clamp<int32_t>(m_year, 1980, 2036);
    const int month = std::clamp<int32_t>(m_month, 1, 12);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = std::clamp<int32_t>(m_day, 1, DaysInMonth(year, month));
    tm.tm_hour = std::clamp<int32_t>(m_hour, 0, 23);
    tm.tm_min = std::clamp<int32_t>(m_minute, 0, 59);
    tm.tm_sec = std::clamp<int32_t>(m_second, 0, 59);
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}
