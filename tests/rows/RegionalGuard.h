/*
 * RAII guard for the process-wide regional settings: the constructor saves the current settings
 * before installing new ones, and the destructor puts that saved copy back. Guards nested in one
 * scope therefore unwind in reverse order. GermanSettings derives comma-decimal, point-thousands
 * settings from the ISO ones.
 */
#pragma once
// Sets the regional settings for one test and restores the previous ones afterwards.
#include "util/RegionalSettings.h"

namespace quarnel::test {

class RegionalGuard {
  public:
    explicit RegionalGuard(const RegionalSettings& settings) : FSaved(GetRegionalSettings()) {
        SetRegionalSettings(settings);
    }
    ~RegionalGuard() { SetRegionalSettings(FSaved); }
    // Copying is deleted so the saved settings are restored once, by a single destructor.
    RegionalGuard(const RegionalGuard&) = delete;
    RegionalGuard& operator=(const RegionalGuard&) = delete;

  private:
    RegionalSettings FSaved;
};

inline RegionalSettings GermanSettings() {
    RegionalSettings s = RegionalSettings::Iso();
    s.decimalSeparator = ',';
    s.thousandSeparator = '.';
    s.timeAMString = "vorm.";
    s.timePMString = "nachm.";
    s.shortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                         "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
    return s;
}

}  // namespace quarnel::test
