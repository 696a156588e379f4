"""Date texts as the writing side sees them: the 88 named formats, detection over a text and
over a sample column, and the text stored in an SQLite date column (C locale: English month
abbreviations, AM and PM)."""
import re

from texts import trim, unquote

G = {
    "Y4": r"(\d{4})", "Y2": r"(\d{2})", "M": r"(1[0-2]|0?[0-9])", "M2": r"(1[0-2]|0[0-9])",
    "W": r"([^\d\s\-\\]*)", "D": r"([1|2][0-9]|3[0-1]|0?[0-9])", "D2": r"([1|2][0-9]|3[0-1]|0[0-9])",
    "H": r"(2[0-4]|1[0-9]|0?[0-9])", "N": r"([0-5]?[0-9])", "S": r"(0?[0-9]|[1-5][0-9])",
    "F3": r"(\d{3})", "F6": r"(\d{6})", "F7": r"(\d{7})", "F9": r"(\d{9})", "A": r"([^\d\s]*)",
}
G["TZ"] = r"[+|-]?" + G["H"] + ":?" + G["N"] + "?"
TOKEN = {
    G["Y4"]: "year4", G["Y2"]: "year2", G["M"]: "month", G["M2"]: "month", G["W"]: "monthname",
    G["D"]: "day", G["D2"]: "day", G["H"]: "hour", G["N"]: "minute", G["S"]: "second",
    G["F3"]: "fraction", G["F6"]: "fraction", G["F7"]: "fraction", G["F9"]: "fraction",
}

FORMATS = [
    ("dd/mon/yyyy:hh24:mi:ss TZR", "^{D}/{W}/{Y4}:{H}:{N}:{S}\\s+{TZ}$"),
    ("mon dd yyyy hh:miAM", "^{W}\\s+{D}\\s+{Y4}\\s+{H}:{N}{A}$"),
    ("mm/dd/yyyy", "^{M}/{D}/{Y4}$"),
    ("yyyy.mm.dd", "^{Y4}\\.{M}\\.{D}$"),
    ("dd/mm/yyyy", "^{D}/{M}/{Y4}$"),
    ("dd.mm.yyyy", "^{D}\\.{M}\\.{Y4}$"),
    ("dd-mm-yyyy", "^{D}-{M}-{Y4}$"),
    ("dd mon yyyy", "^{D}\\s+{W}\\s+{Y4}$"),
    ("mon dd, yyyy", "^{W}\\s+{D},\\s+{Y4}$"),
    ("hh24:mi:ss", "^{H}:{N}:{S}$"),
    ("mon dd yyyy hh:mi:ss:fffAM", "^{W}\\s+{D}\\s+{Y4}\\s+{H}:{N}:{S}:{F3}{A}$"),
    ("mm-dd-yyyy", "^{M}-{D}-{Y4}$"),
    ("yyyy/mm/dd", "^{Y4}/{M}/{D}$"),
    ("yyyymmdd", "^(19|20){Y2}{M2}{D2}$"),
    ("yyyymmddhh24miss", "^{Y4}{M2}{D2}{H}{N}{S}$"),
    ("dd mon yyyy hh24:mi:ss:fff", "^{D}\\s+{W}\\s+{Y4}\\s+{H}:{N}:{S}:{F3}$"),
    ("hh24:mi:ss:fff", "^{H}:{N}:{S}:{F3}$"),
    ("hh24:mi:ss AM", "^{H}:{N}:{S}\\s+{A}$"),
    ("yyyy-mm-dd hh24:mi:ss", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}$"),
    ("yyyy-mm-dd hh24:mi", "^{Y4}-{M}-{D}\\s+{H}:{N}$"),
    ("yyyymmdd hh24:mi:ss", "^{Y4}{M2}{D2}\\s+{H}:{N}:{S}$"),
    ("yyyy-mm-dd hh24:mi:ss.f", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.(\\d)$"),
    ("yyyy-mm-dd hh24:mi:ss.ff", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{Y2}$"),
    ("yyyy-mm-dd hh24:mi:ss.fff", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F3}$"),
    ("yyyy-mm-ddThh24:mi:ss.fff", "^{Y4}-{M}-{D}T{H}:{N}:{S}\\.{F3}$"),
    ("yyyy.mm.dd hh24:mi:ss.fff", "^{Y4}.{M}.{D}\\s+{H}:{N}:{S}\\.{F3}$"),
    ("yyyy mm dd hh24:mi:ss", "^{Y4}\\s+{M}\\s+{D}\\s+{H}:{N}:{S}$"),
    ("mm/dd/yy", "^{M}/{D}/{Y2}$"),
    ("yy.mm.dd", "^{Y2}\\.{M}\\.{D}$"),
    ("dd/mm/yy", "^{D}/{M}/{Y2}$"),
    ("dd.mm.yy", "^{D}\\.{M}\\.{Y2}$"),
    ("dd-mm-yy", "^{D}-{M}-{Y2}$"),
    ("dd mon yy", "^{D}\\s+{W}\\s+{Y2}$"),
    ("mon dd, yy", "^{W}\\s+{D},\\s+{Y2}$"),
    ("mm-dd-yy", "^{M}-{D}-{Y2}$"),
    ("yy/mm/dd", "^{Y2}/{M}/{D}$"),
    ("yymmdd", "^{Y2}{M2}{D2}$"),
    ("yyyymm", "^{Y4}{M2}$"),
    ("yyyy-mm", "^{Y4}-{M2}$"),
    ("mm/dd/yy hh:mi:ss AM", "^{M}/{D}/{Y2}\\s+{H}:{N}:{S}\\s+{A}$"),
    ("yyyy-mm-dd", "^{Y4}-{M}-{D}$"),
    ("dd/mm/yyyy hh24:mi:ss", "^{D}/{M}/{Y4}\\s+{H}:{N}:{S}$"),
    ("mm.dd.yyyy hh24.mi.ss", "^{M}\\.{D}\\.{Y4}\\s+{H}\\.{N}\\.{S}$"),
    ("yyyy/mm/dd hh24:mi", "^{Y4}/{M}/{D}\\s+{H}:{N}$"),
    ("dd/mm/yyyy hh24:mi", "^{D}/{M}/{Y4}\\s+{H}:{N}$"),
    ("dd-mon-yy", "^{D}-{W}-{Y2}$"),
    ("yyyy/mm/dd AM hh:mi:ss", "^{Y4}/{M}/{D}\\s+{A}\\s+{H}:{N}:{S}$"),
    ("yyyy-mm-dd AM hh:mi:ss", "^{Y4}-{M}-{D}\\s+{A}\\s+{H}:{N}:{S}$"),
    ("yyyy-mm-dd-hh24.mi.ss.ffffff", "^{Y4}-{M}-{D}-{H}\\.{N}\\.{S}\\.{F6}$"),
    ("yyyy-mm-dd hh24:mi:ss.ffffff", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F6}$"),
    ("yyyy-mm-dd hh24:mi:ss.fffffff", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F7}$"),
    ("yyyy-mm-dd hh24:mi:ss.fffffffff", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F9}$"),
    ("yyyy-mm-dd hh24:mi:ss.fffffff TZR", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F7}\\s+{TZ}$"),
    ("yyyy-mm-dd hh24:mi:ss.ffffffTZR", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\.{F6}{TZ}$"),
    ("dy, dd mon yyyy", "^\\w{3},\\s+{D}\\s+{W}\\s+{Y4}$"),
    ("dy, dd mon yyyy hh24:mi:ss TZR", "^\\w{3},\\s+{D}\\s+{W}\\s+{Y4}\\s+{H}:{N}:{S}\\s+{TZ}$"),
    ("dy mon dd yyyy hh24:mi:ss GMTTZR", "^\\w{3}\\s+{W}\\s+{D}\\s+{Y4}\\s+{H}:{N}:{S}\\s+(GMT){TZ}$"),
    ("dy mon dd hh24:mi:ss TZR yyyy", "^\\w{3}\\s+{W}\\s+{D}\\s+{H}:{N}:{S}\\s+{TZ}\\s+{Y4}$"),
    ("ISODate", "^ISODATE"),
    ("yyyy-mm-dd hh24:mi:ssTZR", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}{TZ}$"),
    ("yyyy-mm-dd hh24:mi:ssZ", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}Z$"),
    ("yyyy-mm-ddThh24:mi:ssZ", "^{Y4}-{M}-{D}T{H}:{N}:{S}Z$"),
    ("yyyy-mm-ddThh24:mi:ss.fffZ", "^{Y4}-{M}-{D}T{H}:{N}:{S}\\.{F3}Z$"),
    ("yyyy-mm-ddThh24:mi:ss.ffffffZ", "^{Y4}-{M}-{D}T{H}:{N}:{S}\\.{F6}Z$"),
    ("yyyy-mm-ddThh24:mi:ss.ffffff", "^{Y4}-{M}-{D}T{H}:{N}:{S}\\.{F6}$"),
    ("yyyy-mm-ddThh24:mi:ss", "^{Y4}-{M}-{D}T{H}:{N}:{S}$"),
    ("yyyy-mm-ddThh24:mi:ssTZR", "^{Y4}-{M}-{D}T{H}:{N}:{S}{TZ}$"),
    ("yyyy-mm-ddThh24:mi:ss.fffTZR", "^{Y4}-{M}-{D}T{H}:{N}:{S}\\.{F3}{TZ}$"),
    ("dd.mm.yyyy.", "^{D}\\.{M}\\.{Y4}\\.$"),
    ("dd.mm.yyyy. hh24:mi:ss", "^{D}\\.{M}\\.{Y4}\\.\\s+{H}:{N}:{S}$"),
    ("dd.mm.yyyy hh24:mi:ss", "^{D}\\.{M}\\.{Y4}\\s+{H}:{N}:{S}$"),
    ("yyyy/mm/dd hh24:mi:ss", "^{Y4}/{M}/{D}\\s+{H}:{N}:{S}$"),
    ("mm/dd/yy hh24:mi:ss", "^{M}/{D}/{Y2}\\s+{H}:{N}:{S}$"),
    ("dd-mm-yy hh24:mi", "^{Y2}-{M}-{D}\\s+{H}:{N}$"),
    ("mm/dd/yyyy hh:mi:ss AM", "^{M}/{D}/{Y4}\\s+{H}:{N}:{S}\\s+{A}$"),
    ("dd/mm/yyyy hh:mi:ss AM", "^{D}/{M}/{Y4}\\s+{H}:{N}:{S}\\s+{A}$"),
    ("mm/dd/yy hh:mi AM", "^{M}/{D}/{Y2}\\s+{H}:{N}\\s+{A}$"),
    ("dd/mm/yyyy hh24.mi", "^{D}/{M}/{Y4}\\s+{H}\\.{N}$"),
    ("yyyy_mm_dd_hh24:mi:ss", "^{Y4}_{M}_{D}_{H}:{N}:{S}$"),
    ("yyyy_mm_dd hh24:mi:ss", "^{Y4}_{M}_{D}\\s+{H}:{N}:{S}$"),
    ("yyyy_mm_dd hh24_mi_ss", "^{Y4}_{M}_{D}\\s+{H}_{N}_{S}$"),
    ("yyyy:mm:dd", "^{Y4}:{M}:{D}$"),
    ("yyyy:mm:dd hh24:mi:ss", "^{Y4}:{M}:{D}\\s+{H}:{N}:{S}$"),
    ("yyyy:mm:dd hh24:mi:ssTZR", "^{Y4}:{M}:{D}\\s+{H}:{N}:{S}{TZ}$"),
    ("yyyy-mm-dd hh24:mi:ss UTC", "^{Y4}-{M}-{D}\\s+{H}:{N}:{S}\\s+(UTC)$"),
    ("Excel Time", "^0\\.(\\d*)$"),
    ("Excel Date", "^(\\d{1,5})$"),
    ("Excel DateTime", "^(\\d{1,5})\\.(\\d*)$"),
]


def _expand(notation):
    return re.sub(r"\{([A-Z][A-Z0-9]*)\}", lambda m: G[m.group(1)], notation)


EXPRESSIONS = {name: _expand(n) for name, n in FORMATS}
COMPILED = [(name, re.compile(EXPRESSIONS[name], re.ASCII)) for name, _ in FORMATS]
BY_NAME = {name: re.compile(EXPRESSIONS[name], re.ASCII) for name, _ in FORMATS}
GROUPS = {name: re.findall(r"\([^\(]*\)", EXPRESSIONS[name]) for name, _ in FORMATS}
DEFAULT = "yyyy-mm-dd hh24:mi:ss"
CANNOT = "Cannot Detect"
REWRITE_SET = {name for name, _ in FORMATS if "excel" not in name.lower() and name != "yyyymm"}
ENGLISH = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]
LOCAL = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def detect(text):
    v = text.strip(" ").upper()
    v = unquote(v, '"')
    v = unquote(v, "'")
    for name, rx in COMPILED:
        if rx.search(v):
            return name
    for name in ("Excel DateTime", "Excel Date", "Excel Time"):
        if BY_NAME[name].search(text):
            return name
    return CANNOT


def detect_for_source(samples, column):
    result = "CANNOT DETECT"
    if not samples or column >= len(samples[0]):
        return result
    for row in samples:
        if row[column] != "":
            result = detect(row[column])
    return result


def detect_for_destination(samples, column):
    r = DEFAULT
    if not samples or column < 0 or column >= len(samples[0]):
        return r
    for row in samples:
        cell = row[column]
        if cell != "" and cell.upper() != "N/A":
            r = detect(cell)
    if r == "CANNOT DETECT":
        r = DEFAULT
    return r


def source_date_kind(samples, column):
    """"datetime", "timestamp" or None: the date typing of a sampled source column."""
    f = detect_for_source(samples, column)
    if f.upper() == "CANNOT DETECT" or "EXCEL" in f.upper() or f in ("yyyymm", "yymmdd"):
        return None
    return "timestamp" if "ff" in f else "datetime"


EMPTY_DATES = {"", "-", "--", "null", "1899-12-31", "1899-12-31 00:00:00", "1900-01-01",
               "1900-01-01 00:00:00", "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"}


def is_empty_date(text):
    return text in EMPTY_DATES or text.upper() == "N/A"


def _translate_months(t):
    for i in range(12):
        t = t.replace(LOCAL[i], ENGLISH[i], 1)
    return t


def _months_to_numbers(t):
    t = _translate_months(t)
    for i in range(12):
        t = t.lower().replace(ENGLISH[i], str(i + 1), 1)
    return t


class Converter:
    """ConvertDateText of the SQLite date parser, with its AM/PM and month-name caches."""

    def __init__(self):
        self.ampm = set()
        self.months = set()

    def convert(self, text, setting):
        if text == "":
            return text
        if setting.lower() == "detect per record":
            fmt = detect(text)
        else:
            fmt = setting
        if fmt in REWRITE_SET:
            text = self._rewrite(text, fmt)
        elif fmt in ("Excel DateTime", "Excel Date", "Excel Time"):
            text = excel(text)
        return trim(text)

    def _rewrite(self, t, fmt):
        if fmt == "ISODate":
            return t
        if fmt in self.ampm or ("AM" in fmt and ("AM" in t or "PM" in t)):
            self.ampm.add(fmt)
            t = t.replace("AM", "AM", 1).replace("PM", "PM", 1)
        if fmt in self.months or ("MON" in fmt.upper() and any(m in t for m in LOCAL)):
            self.months.add(fmt)
            t = _translate_months(t)
        m = BY_NAME[fmt].search(t)
        if not m:
            return t
        parts = {}
        for k, group in enumerate(GROUPS[fmt], start=1):
            if k > len(m.groups()):
                break
            token = TOKEN.get(group)
            value = (m.group(k) or "").strip()
            if token is None:
                continue
            # Later groups replace earlier ones, except that only the first hour and minute count.
            if token == "year4":
                parts["year"] = value
            elif token == "year2":
                parts["year"] = "20" + value
            elif token == "monthname":
                parts["month"] = _months_to_numbers(value)
            elif token in ("hour", "minute"):
                parts.setdefault(token, value)
            else:
                parts[token] = value
        if "PM" in t.upper() and "hour" in parts:
            try:
                parts["hour"] = str(int(parts["hour"]) + 12)
            except ValueError:
                pass
        out = ""
        if "year" in parts:
            out = parts["year"]
            if "month" in parts:
                out += "-" + parts["month"]
            if "day" in parts:
                out += "-" + parts["day"]
        if "hour" in parts:
            out += " " + parts["hour"]
            if "minute" in parts:
                out += ":" + parts["minute"]
                if "second" in parts:
                    out += ":" + parts["second"]
                    if "fraction" in parts:
                        out += "." + parts["fraction"]
        return out


def excel(text):
    from render import civil_from_days
    try:
        x = float(text)
    except ValueError:
        x = 0.0
    if x >= 2958466 or x < -693593:
        raise ValueError("'%g' is not a valid date and time" % x)
    days = int(x // 1)
    seconds = round((x - days) * 86400000) // 1000
    if x < 1:
        return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
    y, m, d = civil_from_days(days - 25569)
    if "." in text:
        return "%04d-%02d-%02d %02d:%02d:%02d" % (y, m, d, seconds // 3600, seconds // 60 % 60, seconds % 60)
    return "%04d-%02d-%02d" % (y, m, d)
