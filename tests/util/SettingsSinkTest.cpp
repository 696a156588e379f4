#include "util/SettingsSink.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "util/MyIniFile.h"

namespace quarnel {
namespace {

// The same writes into a settings file and into the in-memory list leave the same entries:
// a name written again in another letter case replaces its value in place, a deleted name is
// gone, and the values keep their case.
TEST(SettingsSinkTest, EntriesMatchWhatASettingsFileHolds) {
    test::TempDir dir;
    TMyIniFile file(dir.file("s.ini"));
    TSettingEntries entries;
    for (ISettingsSink* sink :
         {static_cast<ISettingsSink*>(&file), static_cast<ISettingsSink*>(&entries)}) {
        sink->WriteString("Convert", "Table", "Orders");
        sink->WriteInteger("Convert", "LoadType", -3);
        sink->WriteBool("Other", "Flag", true);
        sink->WriteBool("Convert", "Gone", false);
        sink->WriteString("convert", "TABLE", "orders");
        sink->DeleteKey("CONVERT", "gone");
        sink->DeleteKey("Convert", "NeverWritten");
    }
    std::vector<TSettingEntry> fromFile;
    for (const std::string& section : file.ReadSections())
        for (const std::string& name : file.ReadSection(section))
            fromFile.push_back({section, name, file.ReadString(section, name)});
    EXPECT_EQ(entries.Entries(), fromFile);
    EXPECT_EQ(fromFile, (std::vector<TSettingEntry>{{"Convert", "Table", "orders"},
                                                    {"Convert", "LoadType", "-3"},
                                                    {"Other", "Flag", "1"}}));

    TSettingEntries other;
    other.WriteString("CONVERT", "table", "orders");
    other.WriteString("Convert", "LoadType", "-3");
    other.WriteString("Other", "Flag", "1");
    EXPECT_TRUE(entries.SameEntries(other));
    other.WriteString("Other", "Flag", "0");
    EXPECT_FALSE(entries.SameEntries(other));
    TSettingEntries reordered;
    reordered.WriteString("Convert", "LoadType", "-3");
    reordered.WriteString("Convert", "Table", "orders");
    reordered.WriteString("Other", "Flag", "1");
    EXPECT_FALSE(entries.SameEntries(reordered));
    TSettingEntries upper;
    for (const TSettingEntry& e : entries.Entries()) upper.WriteString(e.Section, e.Name, e.Value);
    upper.WriteString("Convert", "Table", "Orders");
    EXPECT_FALSE(entries.SameEntries(upper));
}

}  // namespace
}  // namespace quarnel
