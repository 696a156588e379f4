#pragma once
// The user's regional settings: decimal and time separators, short date and long time formats,
// AM/PM symbols and month and day names. Read once from the process locale; under the C locale
// (and whenever the locale gives nothing usable) the ISO forms apply. Tests set them explicitly.
// Date and time formats use the picture letters of the date-format code (yyyy mm dd hh nn ss).
#include <array>
#include <string>

namespace quarnel {

struct RegionalSettings {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char timeSeparator = ':';
    char dateSeparator = '-';
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string longTimeFormat = "hh:nn:ss";
    std::string timeAMString = "AM";
    std::string timePMString = "PM";
    std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Display name of the locale, for system information texts.
    std::string localeName = "C";

    // The ISO settings used under the C locale.
    static RegionalSettings Iso();
    // Reads the settings from the process environment's locale (LC_ALL / LC_NUMERIC / LC_TIME)
    // without changing the process-wide locale.
    static RegionalSettings FromEnvironment();
};

// The settings in force for the process: read from the environment on first use.
const RegionalSettings& GetRegionalSettings();
// Replaces the settings in force (tests, and the start-up code after reading them).
void SetRegionalSettings(const RegionalSettings& settings);

}  // namespace quarnel
