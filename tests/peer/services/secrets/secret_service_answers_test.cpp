// What gnome-keyring and libsecret really answer in the cases the secret
// store must not misread. These pin the peer, not our code: if one of them
// changes, the mapping in LibsecretSecretStore has to be looked at again.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

#include "engine/glib_handles.hpp"
#include "servers/secret_service/secret_service_peer.hpp"

namespace lumarex {
namespace {

const SecretSchema kSchema = {"app.lumarex.linux.Secret",
                              SECRET_SCHEMA_NONE,
                              {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

struct Search {
  int items = 0;
  int locked = 0;
  int withSecret = 0;
  bool failed = false;
};

Search search(SecretSearchFlags flags) {
  glib::Error error;
  glib::HashTable attributes(secret_attributes_build(&kSchema, "key", "pinned", nullptr));
  GList* items = secret_service_search_sync(nullptr, &kSchema, attributes.get(), flags, nullptr, error.out());
  Search out;
  out.failed = static_cast<bool>(error);
  for (GList* l = items; l; l = l->next) {
    ++out.items;
    if (secret_item_get_locked(SECRET_ITEM(l->data))) ++out.locked;
    if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data))) {
      ++out.withSecret;
      secret_value_unref(value);
    }
  }
  g_list_free_full(items, g_object_unref);
  return out;
}

class SecretServiceAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    glib::Error error;
    ASSERT_TRUE(secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "pinned", "pinned-value", nullptr,
                                           error.out(), "key", "pinned", nullptr))
        << (error ? error->message : "");
    peer_.lock();
  }

  testing::SecretServicePeer peer_;
};

TEST_F(SecretServiceAnswers, LockedItemIsFoundButItsSecretIsNotLoaded) {
  Search found = search(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS));
  EXPECT_FALSE(found.failed);
  EXPECT_EQ(found.items, 1);
  EXPECT_EQ(found.locked, 1);
  EXPECT_EQ(found.withSecret, 0);
}

// With no prompter to ask, the unlock ends as if the prompt were dismissed:
// no error, the item still locked. A prompt refused on a display cannot be
// produced here without one; this is the same answer without the display.
TEST_F(SecretServiceAnswers, UnlockWithoutAPrompterLeavesTheItemLockedWithoutAnError) {
  Search found =
      search(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
  EXPECT_FALSE(found.failed);
  EXPECT_EQ(found.items, 1);
  EXPECT_EQ(found.locked, 1);
  EXPECT_EQ(found.withSecret, 0);
}

// The fault the store exists to avoid: libsecret's own lookup answers a
// locked item with no value and no error, which reads like "nothing stored".
TEST_F(SecretServiceAnswers, PlainLookupOfALockedItemAnswersNothingAndNoError) {
  glib::Error error;
  gchar* value = secret_password_lookup_sync(&kSchema, nullptr, error.out(), "key", "pinned", nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(error);
  secret_password_free(value);
}

TEST_F(SecretServiceAnswers, StoreIntoALockedCollectionFailsAsLocked) {
  glib::Error error;
  EXPECT_FALSE(secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "pinned", "other", nullptr, error.out(),
                                          "key", "pinned", nullptr));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, SECRET_ERROR);
  EXPECT_EQ(error->code, SECRET_ERROR_IS_LOCKED);
}

TEST_F(SecretServiceAnswers, ClearOfALockedItemRemovesNothingAndReportsNoError) {
  glib::Error error;
  EXPECT_FALSE(secret_password_clear_sync(&kSchema, nullptr, error.out(), "key", "pinned", nullptr));
  EXPECT_FALSE(error);
  EXPECT_EQ(search(SECRET_SEARCH_ALL).items, 1);
}

// A paused daemon answers nothing; the bus call ends only at its time-out,
// as G_IO_ERROR_TIMED_OUT (libsecret's calls use GDBus's 25 s default).
TEST_F(SecretServiceAnswers, PausedDaemonAnswersNothingUntilTheCallTimesOut) {
  peer_.pause();
  glib::Error error;
  glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  glib::Variant reply(g_dbus_connection_call_sync(
      bus.get(), testing::SecretServicePeer::kSecretsName, "/org/freedesktop/secrets",
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 300, nullptr, error.out()));
  EXPECT_FALSE(reply);
  ASSERT_TRUE(error);
  EXPECT_TRUE(g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) << error->message;
  peer_.resume();
}

}  // namespace
}  // namespace lumarex

namespace lumarex {
namespace {

TEST(SecretServicePeerGuard, RefusesABusItDidNotStart) {
  testing::SecretServicePeer peer({.startKeyring = false});
  EXPECT_NO_THROW(peer.requireOwnBus());
  const std::string own = peer.busAddress();
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/developer-bus", true);
  EXPECT_THROW(peer.lock(), std::runtime_error);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", own.c_str(), true);
}

}  // namespace
}  // namespace lumarex
