// Choosing the file a session is saved to, and when to ask before closing.
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeSessionServices.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/SessionManager.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Each case traces an entered name to a path: "my session" has no folder, so it goes under
// docs/Quarnel with its space turned to an underscore and ".uld" added; "  a.uld " is trimmed and
// keeps its extension; a full path keeps its spaces and gains ".uld" only when it has none, so
// "k.ses" stays as it is.
TEST(SessionSaverTest, EnteredNamesBecomeSessionFiles) {
    test::TempDir dir;
    const std::string docs = dir.file("docs");
    struct Case {
        std::string entered;
        std::string expected;
    };
    for (const Case& c : {Case{"my session", docs + "/Quarnel/my_session.uld"},
                          Case{"  a.uld ", docs + "/Quarnel/a.uld"},
                          Case{dir.file("x y"), dir.file("x y") + ".uld"},
                          Case{dir.file("k.ses"), dir.file("k.ses")}}) {
        const auto check = TSessionSaver::CheckFileName(c.entered, "uld", docs);
        EXPECT_TRUE(check.Ok) << c.entered << ": " << check.Message;
        EXPECT_EQ(check.FileName, c.expected);
        // The check itself creates the file, so a name that passes has already been shown to be
        // writable.
        EXPECT_TRUE(fs::exists(c.expected)) << c.expected;
    }
    // A name of spaces only is trimmed to nothing and refused before any file is tried.
    const auto empty = TSessionSaver::CheckFileName("  ", "uld", docs);
    EXPECT_FALSE(empty.Ok);
    EXPECT_EQ(empty.Message, "Please choose/enter Sessoin file.");

    // The folder does not exist, so creating the file fails and the system's reason is quoted
    // inside the message.
    const std::string unwritable = dir.file("no/such/folder/s.uld");
    const auto bad = TSessionSaver::CheckFileName(unwritable, "uld", docs);
    EXPECT_FALSE(bad.Ok);
    EXPECT_EQ(bad.Message, "Can not create Session file \"" + unwritable +
                               "\": No such file or directory, please select another file.");
}

TEST(SessionSaverTest, AsksOnlyForChangedSessionsThatHoldSomething) {
    test::TempDir dir;
    test::FakeSessionServices services;
    test::ScopedSessionServices scoped(services);
    services.collections["c"] = {{"_id"}, {{"1"}}};
    services.tables["t"] = {{{"_id", "TEXT"}}};
    TBrevandSessionObjectFactory factory;
    auto s = factory.NewSession(std::make_unique<TConvertTypeOptions>("MongoCollectionSetToTable"));
    s->MruListKey.clear();
    EXPECT_FALSE(TSessionSaver::ShouldAskToSave(*s));  // no collection chosen yet

    auto& choice = dynamic_cast<TMongoCollectionsChoiceOptions&>(
        dynamic_cast<TNItemSourceSetOptions&>(s->SourceSetOptions()).ChoiceOptions());
    choice.SourceItemsOptions().SelectedItems = {"c"};
    // Choosing a collection and a destination table gives the session something to save, so from
    // here it asks.
    s->SourceSetOptions().SelectItem(0);
    auto& table = dynamic_cast<TTableDestOptions&>(s->DestOptions()).TableOptions();
    table.DestTable = "t";
    table.LoadType = "Append";
    EXPECT_TRUE(TSessionSaver::ShouldAskToSave(*s));
    // While the session has no file, the question and the label name its source and destination,
    // which come from the fake services.
    EXPECT_EQ(TSessionSaver::SaveQuestion(*s),
              "Save changed session now?\r\nFrom : shop\r\nTo : DB: /data/shop.db, Table: t");
    EXPECT_EQ(TSessionSaver::SaveDialogLabel(*s),
              "Save Session (From : shop  To : DB: /data/shop.db, Table: t)");

    std::string message;
    ASSERT_TRUE(TSessionSaver::Save(*s, dir.file("c.uls"), message)) << message;
    // Saving marks the session unchanged and gives it a file, which the label then shows instead
    // of the source and destination.
    EXPECT_FALSE(TSessionSaver::ShouldAskToSave(*s));
    EXPECT_EQ(TSessionSaver::SaveDialogLabel(*s), "Save Session (" + dir.file("c.uls") + ")");
    fs::remove(dir.file("c.uls"));
    EXPECT_TRUE(TSessionSaver::ShouldAskToSave(*s));  // its file is gone
}

}  // namespace
}  // namespace quarnel
