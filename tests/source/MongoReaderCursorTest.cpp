// What the document reader asks of the server: a first batch for a preview, and nothing it
// does not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mongo/FakeMongoServer.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoReader.h"

namespace quarnel {
namespace {

using test::FakeMessage;
using test::FakeMongoServer;
using test::FakeMsgCollection;

std::vector<std::string> Commands(const FakeMongoServer& server) {
    std::vector<std::string> names;
    for (const FakeMessage& m : server.MessagesOf(2013)) names.push_back(m.CommandName());
    return names;
}

struct Rig {
    explicit Rig(int documents) : items(documents), server(std::ref(items)) {
        connection.Host = "127.0.0.1";
        connection.Port = server.Port();
        connection.Database = "db";
        connection.Connect();
        connection.Wire().Socket().SetReceiveTimeout(5000);
        reader.SourceKind = TSourceKind::Table;
        reader.QueryText = "items.find()";
    }
    // Reads rows the way a sample does: a row, then Next, while there is one.
    int ReadAll() {
        int rows = 0;
        while (reader.HasRecord() && reader.CurrentIndex() <= reader.RecordCount()) {
            EXPECT_EQ(reader.ColumnValue(0), std::to_string(rows));
            ++rows;
            reader.Next();
        }
        return rows;
    }
    FakeMsgCollection items;
    FakeMongoServer server;
    TMongoConnection connection;
    TMongoReader reader{connection};
};

// A preview of n rows asks for one batch of n and reads no further, however many documents
// follow; closing the reader frees the server's cursor, and the connection stays usable.
TEST(MongoReaderCursor, OpenFirstReadsOneBatchOnly) {
    for (int documents : {30, 10, 4, 0}) {
        SCOPED_TRACE(documents);
        Rig rig(documents);
        rig.reader.OpenFirst(10);
        EXPECT_EQ(rig.reader.RecordCount(), std::min(documents, 10));
        EXPECT_EQ(rig.ReadAll(), std::min(documents, 10));
        EXPECT_FALSE(rig.reader.HasRecord() && documents > 0);
        rig.reader.Close();
        EXPECT_TRUE(rig.connection.Wire().Ping());

        const auto commands = Commands(rig.server);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), "find");
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "getMore"), 0);
        const auto finds = rig.server.MessagesOf(2013);
        EXPECT_EQ(finds.front().query->Get_Item("batchSize").AsInt64(), 10);
        // Only a cursor the server keeps open is killed.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "killCursors"),
                  documents > 10 ? 1 : 0);
    }
}

// A whole read still pages through every batch.
TEST(MongoReaderCursor, OpenReadsEveryDocument) {
    Rig rig(250);
    rig.reader.Open();
    int rows = 0;
    while (rig.reader.HasRecord()) {
        EXPECT_EQ(rig.reader.ColumnValue(0), std::to_string(rows));
        ++rows;
        rig.reader.Next();
    }
    EXPECT_EQ(rows, 250);
    const auto commands = Commands(rig.server);
    EXPECT_GE(std::count(commands.begin(), commands.end(), "getMore"), 1);
}

}  // namespace
}  // namespace quarnel
