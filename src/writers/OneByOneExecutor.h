#pragma once
// Write strategies of the database writer. The one-by-one strategy: one prepared statement,
// one execution per row, typed parameters by field kind, a commit every CommitInterval rows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows/FieldType.h"
#include "rows/ValueKind.h"
#include "target/DBHelper.h"
#include "target/SqlConnection.h"
#include "target/SqlCreator.h"
#include "writers/WriteStrategy.h"

namespace quarnel {

class ETargetWriteError;
class IRowCompanion;

class TDBWriteExecutor {
  public:
    virtual ~TDBWriteExecutor() = default;

    void SetSqlCreator(TSqlCreator* creator) { creator_ = creator; }
    void SetFieldNames(const std::vector<std::string>* names) { fieldNames_ = names; }
    virtual void SetQuery(TSqlQuery* query) { query_ = query; }
    void SetRowCompanion(IRowCompanion* companion) { companion_ = companion; }
    const std::string& BatchRowsText() const { return batchRowsText_; }

    virtual void Begin() = 0;
    virtual void Finish() = 0;
    virtual void Post(int rowIndex) = 0;
    virtual void SetValue(int rowIndex, int column, const std::string& text, TValueKind kind) = 0;
    // Whether SetWholeNumber and SetRealNumber bind the column's numbers as SetValue binds the
    // texts that name them.
    virtual bool TakesSourceNumbers(int /*column*/) const { return false; }
    virtual void SetWholeNumber(int /*column*/, std::int64_t /*value*/) {}
    virtual void SetRealNumber(int /*column*/, double /*value*/) {}

  protected:
    std::string batchRowsText_;
    TSqlQuery* query_ = nullptr;
    int commitInterval_ = 1000;
    const std::vector<std::string>* fieldNames_ = nullptr;
    TSqlCreator* creator_ = nullptr;
    IRowCompanion* companion_ = nullptr;
};

class TOneByOneExecutor : public TDBWriteExecutor {
  public:
    void SetQuery(TSqlQuery* query) override;
    void Begin() override;
    void Finish() override;
    // Executes the statement, then has the row companion write its rows; commits when
    // rowIndex + 1 is a multiple of the commit interval. A companion that fails gives up the
    // rows since the last commit like a failure of the target.
    // Raises the statement text + CR LF + the message; a failure of the target itself (see
    // ETargetWriteError) rolls back what is not committed and raises ETargetWriteError.
    void Post(int rowIndex) override;
    // Raises "TOneByOneExecutor.SetValue " + column + CR LF + the message. A number of the
    // source (`kind` not Unknown) is bound to a numeric column as that number, never through
    // the column's written number form.
    void SetValue(int rowIndex, int column, const std::string& text, TValueKind kind) override;
    // Numeric columns without a null text of their own: there SetValue binds a number of the
    // source as that number, whatever the column's number form.
    bool TakesSourceNumbers(int column) const override;
    void SetWholeNumber(int column, std::int64_t value) override;
    void SetRealNumber(int column, double value) override;

    const std::string& DateTrace() const { return dateTrace_; }
    int CommitInterval() const { return commitInterval_; }

  private:
    void Bind(int column, const std::string& text, TValueKind kind);
    // The column's date text as the target stores it, into `param`.
    void ConvertDate(int column, const std::string& name, std::string_view text, TSqlParam& param);
    // Rolls back what is not committed and makes the error that ends the item.
    ETargetWriteError GiveUpPending(const std::string& message);
    bool UseTransaction() const { return helper_->UseTransaction(); }

    // Rows up to this index log their dates when the database refuses them.
    static constexpr int kTracedRows = 20;
    bool traceDates_ = true;
    int currentRow_ = 0;
    // Rows executed since the last commit.
    int pendingRows_ = 0;
    std::string dateTrace_;
    std::string provider_;
    bool unicode_ = false;
    std::unique_ptr<TDBHelper> helper_;
    std::vector<TSqlParam*> params_;
    std::vector<TFieldType> kinds_;
    std::vector<bool> sourceNumbers_;  // TakesSourceNumbers, per column
    // A date text of a column and what the column's date conversion made of it by changing
    // its separators only. A text of the same shape (digits in the same places, the same
    // separators) converts the same way, so it is not parsed again: the dates the source
    // renders all have one shape.
    struct TDateShape {
        std::string from;
        std::string to;
    };
    std::vector<TDateShape> dateShapes_;
    bool sqlServer_ = false;
};

// Failures of the database file or its lock, not of a row's values: I/O, full, read-only,
// corrupt, busy or locked past the busy timeout, out of memory, or the connection closed.
bool IsTargetFailure(TSqlConnection& conn);
// The message of a target failure, with what a lock held past the busy timeout means.
std::string TargetFailureText(TSqlConnection& conn, const std::string& message);

// The executor of a strategy.
std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(TWriteStrategy strategy);

}  // namespace quarnel
