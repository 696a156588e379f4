#include "writers/OneByOneExecutor.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <variant>

#include <sqlite3.h>

#include "log/Log.h"
#include "rows/DateFormatParser.h"
#include "rows/TableStruct.h"
#include "rows/ValueKind.h"
#include "target/DBObjectFactory.h"
#include "target/LogonOption.h"
#include "util/RegionalSettings.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"
#include "writers/DataWriter.h"

namespace quarnel {
namespace {

// The text between the first "(" and the following ")", for "(1,234)" style numbers.
std::string InsideBrackets(const std::string& text) {
    const auto open = text.find('(');
    if (open == std::string::npos) return text;
    const auto close = text.find(')', open);
    return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::int32_t ToInt32(const std::string& text) {
    std::int32_t v = 0;
    const std::string t = Trim(text);
    const char* first = t.data();
    if (!t.empty() && t[0] == '+') ++first;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    }
    return v;
}

bool ToInt64(const std::string& text, std::int64_t& v) {
    const std::string t = Trim(text);
    const char* first = t.data();
    if (!t.empty() && t[0] == '+') ++first;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

// A floating-point text written with the regional decimal separator, in digits: the words
// from_chars also reads ("nan", "inf", "infinity") are no number of the source, and a NaN would
// be stored as NULL.
double ToDouble(const std::string& text) {
    std::string t = Trim(text);
    const char d = GetRegionalSettings().decimalSeparator;
    if (d != '.') {
        for (char& c : t) {
            if (c == d) c = '.';
        }
    }
    double v = 0;
    const char* first = t.data();
    if (!t.empty() && t[0] == '+') ++first;
    const char* digits = first != t.data() + t.size() && *first == '-' ? first + 1 : first;
    const bool written =
        digits != t.data() + t.size() && ((*digits >= '0' && *digits <= '9') || *digits == '.');
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (!written || ec != std::errc() || end != t.data() + t.size()) {
        throw std::runtime_error("'" + text + "' is not a valid floating point value");
    }
    return v;
}

// Numbers (non-zero is true) and the words true and false in any case; anything else false.
bool ToBoolean(const std::string& text) {
    const std::string t = Lower(Trim(text));
    if (t == "true") return true;
    if (t == "false") return false;
    try {
        return ToDouble(t) != 0.0;
    } catch (const std::exception&) {
        return false;
    }
}

// A number of the source as the number it is: whole numbers as 64-bit integers, the others as
// the double their rendered text names (the column's affinity then stores it). False when the
// text is no such number.
bool IsDateSeparator(char c) {
    return c == '-' || c == ':' || c == ' ' || c == '.' || c == '/' || c == 'T';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number in the normal form the number parser gives: an optional sign, digits with at most one
// decimal point, an optional exponent.
bool IsNormalNumberText(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '+') ++i;
    if (i < t.size() && t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        if (i == start) return false;
    }
    return i == t.size();
}

// Whether converting `text` (digits and separators only: no month names or AM/PM to be read
// differently) gave `converted` by changing separators only, each digit staying in its place.
bool KeepsDigitsInPlace(std::string_view text, std::string_view converted) {
    if (text.size() != converted.size()) return false;
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            if (converted[i] != text[i]) return false;
            digit = true;
        } else if (!IsDateSeparator(text[i]) || IsDigit(converted[i])) {
            return false;
        }
    }
    return digit;
}

// Digits where `model` has digits, the same separators elsewhere.
bool SameDateShape(std::string_view text, std::string_view model) {
    if (text.size() != model.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsDigit(model[i]) ? !IsDigit(text[i]) : text[i] != model[i]) return false;
    }
    return true;
}

// The kinds whose columns bind a number of the source as that number.
bool BindsSourceNumbers(TFieldType k) {
    using F = TFieldType;
    switch (k) {
        case F::ftSmallint:
        case F::ftInteger:
        case F::ftWord:
        case F::ftAutoInc:
        case F::ftFloat:
        case F::ftCurrency:
        case F::ftBCD:
        case F::ftLargeint:
            return true;
        default:
            return false;
    }
}

bool BindSourceNumber(TSqlParam& p, const std::string& text, TValueKind kind) {
    if (kind == TValueKind::Integer) {
        const auto whole = SourceInteger(text);
        if (whole) p.AsLargeInt(*whole);
        return whole.has_value();
    }
    const auto real = SourceFloat(text);
    if (real) p.AsFloat(*real);
    return real.has_value();
}

}  // namespace

std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(TWriteStrategy) {
    return std::make_unique<TOneByOneExecutor>();
}

bool IsTargetFailure(TSqlConnection& conn) {
    if (!conn.Connected()) return true;
    switch (sqlite3_errcode(conn.Handle()) & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
            return true;
        default:
            return false;
    }
}

std::string TargetFailureText(TSqlConnection& conn, const std::string& message) {
    if (!conn.Connected()) return message;
    const int code = sqlite3_errcode(conn.Handle()) & 0xff;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) return message;
    const int ms = conn.BusyTimeoutMs();
    const std::string waited =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return message + "\r\nThe database file " + conn.Database +
           " is locked by another connection; the lock was still held after the busy timeout (" +
           waited + ").";
}

ETargetWriteError TOneByOneExecutor::GiveUpPending(const std::string& message) {
    TSqlConnection& conn = *query_->Connection();
    const int lost = pendingRows_;
    pendingRows_ = 0;
    // Read before the rollback replaces the connection's last error.
    const std::string text = TargetFailureText(conn, message);
    // Whatever SQLite did not roll back itself is given up here, so that the table holds
    // exactly the committed rows.
    if (UseTransaction() && conn.Connected() && conn.InTransaction()) {
        try {
            conn.Rollback();
        } catch (const std::exception& e) {
            TLog::Global().Debug(std::string("TOneByOneExecutor rollback: ") + e.what());
        }
    }
    return ETargetWriteError(text + "\r\n" + std::to_string(lost) +
                                 " rows written since the last commit were not stored.",
                             lost);
}

void TOneByOneExecutor::SetQuery(TSqlQuery* query) {
    TDBWriteExecutor::SetQuery(query);
    helper_ = CreateDBHelperForProvider(query->Connection()->ProviderName);
}

void TOneByOneExecutor::Begin() {
    TSqlConnection& conn = *query_->Connection();
    dateTrace_.clear();
    provider_ = Lower(conn.ProviderName);
    sqlServer_ = provider_ == "sql server";
    commitInterval_ = helper_->CommitInterval();
    unicode_ = BoolWordDef(conn.SpecificOption("UseUnicode"), false);
    if (UseTransaction() && conn.InTransaction()) conn.Rollback();
    pendingRows_ = 0;
    if (query_->Prepared()) query_->Unprepare();
    query_->SetSQL(creator_->GetWriteSql());
    try {
        if (!creator_->HasLob()) query_->Prepare();
        if (UseTransaction()) conn.StartTransaction();
        params_.clear();
        kinds_.clear();
        sourceNumbers_.clear();
        dateShapes_.assign(fieldNames_->size(), TDateShape());
        const TNameValueList& nullTexts = creator_->TableStruct()->NullValues;
        for (std::size_t i = 0; i < fieldNames_->size(); ++i) {
            params_.push_back(&query_->ParamByName(creator_->ParamName(static_cast<int>(i))));
            kinds_.push_back(creator_->FieldKind(static_cast<int>(i)));
            sourceNumbers_.push_back(BindsSourceNumbers(kinds_.back()) &&
                                     nullTexts.IndexOfName((*fieldNames_)[i]) < 0);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(query_->SQL() + "\r\n" + e.what());
    }
}

void TOneByOneExecutor::Finish() {
    TSqlConnection& conn = *query_->Connection();
    if (UseTransaction() && conn.InTransaction()) {
        try {
            conn.Commit();
        } catch (const std::exception& e) {
            if (IsTargetFailure(conn)) throw GiveUpPending(e.what());
            throw;
        }
        pendingRows_ = 0;
    }
    if (query_->Prepared()) query_->Unprepare();
    dateTrace_.clear();
}

void TOneByOneExecutor::SetValue(int rowIndex, int column, const std::string& text,
                                 TValueKind kind) {
    // Post logs the dates of the first rows only.
    traceDates_ = rowIndex <= kTracedRows;
    const std::string& name = (*fieldNames_)[static_cast<std::size_t>(column)];
    try {
        Bind(column, text, kind);
    } catch (const std::exception& e) {
        throw std::runtime_error("TOneByOneExecutor.SetValue " + name + "\r\n" + e.what());
    }
}

bool TOneByOneExecutor::TakesSourceNumbers(int column) const {
    return sourceNumbers_[static_cast<std::size_t>(column)];
}

void TOneByOneExecutor::SetWholeNumber(int column, std::int64_t value) {
    TSqlParam& p = *params_[static_cast<std::size_t>(column)];
    p.DataType = kinds_[static_cast<std::size_t>(column)];
    p.AsLargeInt(value);
}

void TOneByOneExecutor::SetRealNumber(int column, double value) {
    TSqlParam& p = *params_[static_cast<std::size_t>(column)];
    p.DataType = kinds_[static_cast<std::size_t>(column)];
    p.AsFloat(value);
}

void TOneByOneExecutor::Bind(int column, const std::string& text, TValueKind kind) {
    using F = TFieldType;
    const std::string& name = (*fieldNames_)[static_cast<std::size_t>(column)];
    const F k = kinds_[static_cast<std::size_t>(column)];
    TSqlParam& p = *params_[static_cast<std::size_t>(column)];
    // Every way out below but a raised error sets the value; a text value keeps its buffer.
    p.DataType = k;

    if (IsNullText(text) || creator_->IsNullValue(name, text)) {
        p.SetNull(k);
        return;
    }
    if (IsMemoFieldType(k) && text.empty() && sqlServer_) {
        p.AsString("");
        return;
    }
    if (IsLobFieldType(k)) {
        if (IsMemoFieldType(k) || k == F::ftVarBytes) {
            // Text is stored as UTF-8 text whatever the Unicode setting: SQLite keeps text in
            // one encoding of its own.
            p.AsString(text);
        } else {
            p.AsBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        return;
    }
    if (kind != TValueKind::Unknown && BindsSourceNumbers(k) && BindSourceNumber(p, text, kind))
        return;
    switch (k) {
        case F::ftSmallint:
        case F::ftInteger:
        case F::ftWord:
        case F::ftAutoInc: {
            std::string t = Trim(text);
            if (IsEmptyNumberText(t)) {
                p.SetNull(k);
                return;
            }
            if (t.find('(') != std::string::npos) t = InsideBrackets(t);
            const std::string v = creator_->ParseNumber(column, t, "DB");
            // Nine characters (UTF-16 code units), not bytes: "emoji" with one non-ASCII
            // character is no integer written as text.
            if (Utf16Length(v) > 9) {
                // A long text goes as text: the normal form when it names a number (the column
                // stores that number), else the text itself, which the normal form would have
                // changed ("[214,86,12345]" into "[2148612345]").
                p.AsString(IsNormalNumberText(v) ? v : text);
            } else {
                p.AsInteger(ToInt32(v));
            }
            return;
        }
        case F::ftBoolean:
            if (!text.empty() && Upper(text) != "N/A") {
                p.AsBoolean(ToBoolean(text));
            } else {
                p.SetNull(k);
            }
            return;
        case F::ftFloat:
        case F::ftCurrency:
        case F::ftBCD:
        case F::ftLargeint: {
            std::string t = Trim(text);
            if (IsEmptyNumberText(t)) {
                p.SetNull(k);
                return;
            }
            if (t.find('(') != std::string::npos) t = InsideBrackets(t);
            const std::string v = creator_->ParseNumber(column, t, "DB");
            // A whole number of a large-integer column keeps every digit; a double would
            // round values beyond 2^53.
            std::int64_t whole = 0;
            if (k == F::ftLargeint && ToInt64(v, whole)) {
                p.AsLargeInt(whole);
            } else {
                p.AsFloat(ToDouble(v));
            }
            return;
        }
        case F::ftDate:
        case F::ftTime:
        case F::ftDateTime:
        case F::ftTimeStamp:
        case F::ftTimeStampOffset: {
            const std::string_view t = TrimView(text);
            if (traceDates_) dateTrace_.append(name).append("=>\"").append(t).append("\"    ");
            if (TSqlCreator::IsEmptyDate(t)) {
                p.SetNull(k);
            } else {
                ConvertDate(column, name, t, p);
            }
            return;
        }
        default:
            if (unicode_) p.DataType = F::ftWideString;
            p.AsString(sqlServer_ ? text.substr(0, 4000) : text);
            return;
    }
}

void TOneByOneExecutor::ConvertDate(int column, const std::string& name, std::string_view text,
                                    TSqlParam& param) {
    TDateShape& known = dateShapes_[static_cast<std::size_t>(column)];
    if (!known.from.empty() && SameDateShape(text, known.from)) {
        param.AsString(known.to);
        std::string& converted = std::get<std::string>(param.Value);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (IsDigit(text[i])) converted[i] = text[i];
        return;
    }
    std::string converted = creator_->ConvertDate(name, std::string(text));
    // A format detected anew for every value may read another text of the same shape
    // differently.
    if (KeepsDigitsInPlace(text, converted) &&
        !SameText(creator_->TableStruct()->DateFormats.Values(name), kDetectPerRecordFormat))
        known = {std::string(text), converted};
    param.AsString(converted);
}

void TOneByOneExecutor::Post(int rowIndex) {
    TSqlConnection& conn = *query_->Connection();
    currentRow_ = rowIndex;
    try {
        // A failure of the target rolled the transaction back: the rows that follow (of a
        // later item on the same table) get one of their own again.
        if (UseTransaction() && !conn.InTransaction()) conn.StartTransaction();
        const int changed = query_->Execute();
        if (companion_) {
            try {
                companion_->RowWritten(changed);
            } catch (const std::exception& e) {
                throw GiveUpPending(e.what());
            }
        }
        if (UseTransaction() && (rowIndex + 1) % commitInterval_ == 0) {
            conn.Commit();
            conn.StartTransaction();
            pendingRows_ = 0;
        } else {
            ++pendingRows_;
        }
    } catch (const ETargetWriteError&) {
        throw;
    } catch (const std::exception& e) {
        if (rowIndex <= kTracedRows && !dateTrace_.empty()) {
            TLog::Global().Error("In TUniDBWriter.Write, All Date: " + dateTrace_);
            dateTrace_.clear();
        }
        std::string message = query_->SQL() + "\r\n" + e.what();
        if (IsTargetFailure(conn)) throw GiveUpPending(message);
        // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction
        // back; the rows since the last commit are then gone and must not pass unnoticed.
        if (UseTransaction() && conn.Connected() && !conn.InTransaction()) {
            message +=
                "\r\nThe database rolled back the open transaction: the rows written since "
                "the last commit were not stored.";
            pendingRows_ = 0;
        }
        throw std::runtime_error(message);
    }
    dateTrace_.clear();
}

}  // namespace quarnel
