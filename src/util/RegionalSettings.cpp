/*
 * Builds the program's regional settings (separators, date and time pictures, AM/PM strings, month
 * and day names) from the locale the environment selects, and keeps the Iso defaults where the
 * locale gives nothing usable. GetRegionalSettings fills one static object lazily under a mutex.
 * SetRegionalSettings replaces that object's contents under the same mutex and marks it loaded, so
 * later reads return the replacement and never consult the environment.
 */
#include "util/RegionalSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace quarnel {

namespace {

// Turns a strftime picture ("%d.%m.%Y", "%H:%M:%S") into the picture letters the program uses.
std::string FromStrftime(const std::string& picture) {
    std::string out;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // A lone '%' at the end of the picture, and any plain character, is copied unchanged.
        if (picture[i] != '%' || i + 1 >= picture.size()) {
            out += picture[i];
            continue;
        }
        // Example: "%d.%m.%Y" becomes "dd.mm.yyyy"; a conversion not listed here is dropped
        // together with its '%'.
        switch (picture[++i]) {
            case 'Y': out += "yyyy"; break;
            case 'y': out += "yy"; break;
            case 'm': out += "mm"; break;
            case 'd': out += "dd"; break;
            case 'e': out += "d"; break;
            case 'b': case 'h': out += "mmm"; break;
            case 'B': out += "mmmm"; break;
            case 'H': case 'I': out += "hh"; break;
            case 'M': out += "nn"; break;
            case 'S': out += "ss"; break;
            case 'p': out += "AMPM"; break;
            case 'T': out += "hh:nn:ss"; break;
            case 'D': out += "mm/dd/yy"; break;
            case 'F': out += "yyyy-mm-dd"; break;
            default: break;
        }
    }
    return out;
}

// Returns the first character that is neither a picture letter nor a blank, e.g. '.' for
// "dd.mm.yyyy"; the fallback is used when there is none.
char FirstSeparatorOf(const std::string& picture, char fallback) {
    for (char c : picture) {
        if (c != 'y' && c != 'm' && c != 'd' && c != 'h' && c != 'n' && c != 's' && c != ' ')
            return c;
    }
    return fallback;
}

struct LocaleDeleter {
    void operator()(locale_t l) const {
        if (l != static_cast<locale_t>(0)) freelocale(l);
    }
};

std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}

// One object for the whole run, so that references handed out stay valid when tests replace
// the settings.
RegionalSettings& Current() {
    static RegionalSettings current;
    return current;
}

bool& Loaded() {
    static bool loaded = false;
    return loaded;
}

}  // namespace

RegionalSettings RegionalSettings::Iso() { return RegionalSettings{}; }

RegionalSettings RegionalSettings::FromEnvironment() {
    RegionalSettings s = Iso();
    // The empty name makes newlocale take every category from the environment; when that fails,
    // the Iso values are returned.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return s;
    std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter> guard(loc);
    const char* name = nullptr;
    // LC_ALL takes precedence over LANG; the C and POSIX locales, and names starting with "C.",
    // keep the Iso values.
    if (const char* all = std::getenv("LC_ALL"); all && *all) name = all;
    else if (const char* lang = std::getenv("LANG"); lang && *lang) name = lang;
    if (name == nullptr || std::string(name) == "C" || std::string(name) == "POSIX" ||
        std::string(name).rfind("C.", 0) == 0) {
        return s;
    }
    s.localeName = name;
    const std::string dec = nl_langinfo_l(RADIXCHAR, loc);
    // A separator that is empty or longer than one byte, such as a multibyte UTF-8 character,
    // leaves the Iso character in place.
    if (dec.size() == 1) s.decimalSeparator = dec[0];
    const std::string thousands = nl_langinfo_l(THOUSEP, loc);
    if (thousands.size() == 1) s.thousandSeparator = thousands[0];
    const std::string date = FromStrftime(nl_langinfo_l(D_FMT, loc));
    if (!date.empty()) {
        s.shortDateFormat = date;
        s.dateSeparator = FirstSeparatorOf(date, '-');
    }
    const std::string time = FromStrftime(nl_langinfo_l(T_FMT, loc));
    if (!time.empty()) {
        s.longTimeFormat = time;
        s.timeSeparator = FirstSeparatorOf(time, ':');
    }
    if (const std::string am = nl_langinfo_l(AM_STR, loc); !am.empty()) s.timeAMString = am;
    if (const std::string pm = nl_langinfo_l(PM_STR, loc); !pm.empty()) s.timePMString = pm;
    // These names are assigned without a check, so an empty string from the locale replaces the
    // default.
    for (int i = 0; i < 12; ++i) {
        s.shortMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc);
        s.longMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc);
    }
    for (int i = 0; i < 7; ++i) {
        s.shortDayNames[i] = nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc);
        s.longDayNames[i] = nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), loc);
    }
    return s;
}

const RegionalSettings& GetRegionalSettings() {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    if (!Loaded()) {
        // Runs only on the first call after start-up, and never after SetRegionalSettings has been
        // called.
        Current() = RegionalSettings::FromEnvironment();
        Loaded() = true;
    }
    return Current();
}

void SetRegionalSettings(const RegionalSettings& settings) {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Current() = settings;
    Loaded() = true;
}

}  // namespace quarnel
