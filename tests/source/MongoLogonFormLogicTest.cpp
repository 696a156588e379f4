// The logon window's logic without a server: recent list, fields, refused connects, role.
#include "source/MongoLogonFormLogic.h"

#include <gtest/gtest.h>

#include "source/MongoConnection.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoLogonOption.h"
#include "source/MongoObjectFactory.h"
#include "support/TempDir.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

class MongoLogonFormLogicTest : public ::testing::Test {
  protected:
    MongoLogonFormLogicTest() : store_(dir_.file("registry.ini")) {
        option_.SetRegistryStore(&store_);
    }

    void SaveEntry(const std::string& host, int port, const std::string& database) {
        TMongoLogonOption o;
        o.SetRegistryStore(&store_);
        o.Host = host;
        o.Port = port;
        o.Database = database;
        o.SaveToRegistry("@" + host + ":" + std::to_string(port) + ":" + database);
    }

    test::TempDir dir_;
    TRegistryStore store_;
    TMongoLogonOption option_;
    TMongoConnection connection_;
};

TEST_F(MongoLogonFormLogicTest, EmptyRecentListGivesLocalhost) {
    TMongoLogonFormLogic logic(option_, connection_);
    logic.Bind();
    EXPECT_TRUE(logic.RecentList().empty());
    EXPECT_EQ(logic.SelectedIndex(), -1);
    EXPECT_EQ(logic.ShowSettings().Host, "localhost");
}

TEST_F(MongoLogonFormLogicTest, SelectsTheLastServerOfItsRole) {
    SaveEntry("h1", 1001, "d1");
    SaveEntry("h2", 1002, "d2");
    TMongoLogonFormLogic logic(option_, connection_);
    EXPECT_EQ(logic.Role(), "Dest");

    logic.Bind();  // no last server: the first entry
    ASSERT_EQ(logic.RecentList().size(), 2u);
    EXPECT_EQ(logic.SelectedIndex(), 0);
    EXPECT_EQ(logic.ShowSettings().Host, "h1");

    option_.SetLastServer("@h2:1002:d2", "Dest");
    option_.SetLastServer("@h1:1001:d1", "Source");
    logic.Bind();
    EXPECT_EQ(logic.SelectedIndex(), 1);
    const TMongoLogonFields f = logic.ShowSettings();
    EXPECT_EQ(f.Host, "h2");
    EXPECT_EQ(f.Port, "1002");
    EXPECT_EQ(f.Database, "d2");

    logic.SelectRecent(0);
    EXPECT_EQ(logic.ShowSettings().Host, "h1");
}

TEST_F(MongoLogonFormLogicTest, SourceRoleForTheProcessConnection) {
    TMongoObjectFactory factory;
    SetMongoObjectFactory(&factory);
    TMongoLogonFormLogic source(option_, factory.GetConnection());
    TMongoLogonFormLogic other(option_, connection_);
    EXPECT_EQ(source.Role(), "Source");
    EXPECT_EQ(other.Role(), "Dest");
    SetMongoObjectFactory(nullptr);
    EXPECT_EQ(&factory.GetDictionary().Connection(), &factory.GetConnection());
}

TEST_F(MongoLogonFormLogicTest, TakeFieldsTrimsAndConvertsThePort) {
    TMongoLogonFormLogic logic(option_, connection_);
    TMongoLogonFields f;
    f.Host = " h ";
    f.Port = " 27018 ";
    f.Database = " d ";
    f.Username = " u ";
    f.Password = " p ";
    f.SavePassword = true;
    logic.TakeFields(f);
    EXPECT_EQ(option_.Host, "h");
    EXPECT_EQ(option_.Port, 27018);
    EXPECT_EQ(option_.Database, "d");
    EXPECT_EQ(option_.Username, "u");
    EXPECT_EQ(option_.Password, "p");
    EXPECT_TRUE(option_.SavePassword);

    f.Port = "x1";
    EXPECT_THROW(logic.TakeFields(f), std::invalid_argument);
    EXPECT_EQ(option_.Port, 27018);
}

TEST_F(MongoLogonFormLogicTest, ConnectRefusals) {
    TMongoLogonFormLogic logic(option_, connection_);
    TMongoLogonFields f;
    f.Host = "  ";
    EXPECT_FALSE(logic.Connect(f));
    EXPECT_EQ(logic.Message, "Please input Server.");

    f.Host = "127.0.0.1";
    f.Port = "1";  // nothing listens there
    f.Database = "d";
    EXPECT_THROW(logic.Connect(f), std::exception);
    EXPECT_EQ(logic.Status, "Cannot Connect.");
    EXPECT_TRUE(logic.StatusIsError);
    EXPECT_FALSE(logic.ShouldClose());
    EXPECT_TRUE(option_.LoadServerList().empty());

    f.Port = "abc";
    logic.Status.clear();
    EXPECT_THROW(logic.Connect(f), std::invalid_argument);
    EXPECT_EQ(logic.Status, "Cannot Connect.");

    f.Port = "70000";
    try {
        logic.Connect(f);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid port 70000");
    }
}

TEST_F(MongoLogonFormLogicTest, TextsByMode) {
    TMongoLogonFormLogic logic(option_, connection_);
    EXPECT_EQ(logic.InitialStatus(), "Not Connected.");
    EXPECT_EQ(logic.ConnectCaption(), "Connect");
    logic.Mode = TMongoFormUseMode::fumConfig;
    EXPECT_EQ(logic.InitialStatus(), "");
    EXPECT_EQ(logic.ConnectCaption(), "Test Connection");
}

}  // namespace
}  // namespace quarnel
