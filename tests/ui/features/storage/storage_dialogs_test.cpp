// The storage limitations dialog, the sharing guard and the own storage's
// two questions (a server's host key, a new location) over an app root: what
// they show, how each way of closing answers, and how they look in both
// languages, light and midnight, in a wide and a narrow window.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_neighbours.hpp"
#include "services/http/web_app_origin.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/storage/own_storage_dialogs.hpp"
#include "ui/features/storage/sharing_guard.hpp"
#include "ui/features/storage/storage_glyph.hpp"
#include "ui/features/storage/storage_kind_texts.hpp"
#include "ui/features/storage/storage_limitations_dialog.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::testing {
namespace {

using ui::StorageGlyph;

// Runs a task and keeps its answer once it ends.
template <typename T>
class Asked {
 public:
  explicit Asked(Task<T> task) : task_(drive(std::move(task), state_)) { task_.start(); }
  bool done() const { return state_->answer.has_value(); }
  const T& answer() const { return *state_->answer; }

 private:
  struct State {
    std::optional<T> answer;
  };
  static Task<void> drive(Task<T> task, std::shared_ptr<State> state) { state->answer = co_await std::move(task); }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Task<void> task_;
};

// A status whose storage says what it allows.
SyncStorageStatus storageStatus(bool sharing, std::optional<StorageKind> kind) {
  SyncStorageStatus status;
  status.capabilities.ownStorage = kind.has_value();
  status.capabilities.kind = kind;
  status.capabilities.sharing = sharing;
  return status;
}

class StorageDialogsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme_ = std::make_unique<ui::ThemeHost>();
    theme_->apply(buildLightTheme());
    showRoot(1000, 700);
    root_->localeScope().setLocale("en");
    nav().setInitialRoute(page("/home"));
    waitForFrame();
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    theme_.reset();
  }

  Gtk::Widget* shown(const std::string& name) {
    Gtk::Widget* widget = nullptr;
    pumpUntil([&] {
      widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_width() > 1;
    });
    if (widget != nullptr) {
      waitForFrame();
      waitForFrame();
    }
    return widget;
  }
  void clickWhenShown(const std::string& name) {
    Gtk::Widget* widget = shown(name);
    ASSERT_NE(widget, nullptr) << name;
    click(*widget);
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label == nullptr ? std::string("(none)") : label->get_text().raw();
  }
  const AppLocalizations& texts() { return ui::catalogueOf(root_->localeScope()); }
  // The ways a dialog closes without an answer.
  void closeBy(const std::string& dialog, const std::string& way) {
    if (way == "close icon") return clickWhenShown("BaseDialog close");
    ASSERT_NE(shown(dialog), nullptr);
    if (way == "escape") return key(GDK_KEY_Escape);
    clickAt(*root_, 5, 5);
  }
  // Every glyph below `root`.
  static void glyphsIn(Gtk::Widget& widget, std::vector<StorageGlyph*>& out) {
    if (auto* glyph = dynamic_cast<StorageGlyph*>(&widget)) out.push_back(glyph);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) glyphsIn(*child, out);
  }
  // The looks the screens are checked in, each with its layout check and a
  // screenshot under `label`.
  void checkLooks(const std::string& label) {
    for (const int width : {1000, 800}) {
      resize(width, 700);
      for (const char* language : kEveryLanguage) {
        for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
          root_->localeScope().setLocale(language);
          theme_->apply(palette.build());
          waitForFrame();
          waitForFrame();
          SCOPED_TRACE(std::string(language) + " " + palette.name + " " + std::to_string(width));
          expectCleanLayout();
          saveScreenshot(snapshot(), label + "-" + std::to_string(width) + "-" + language + "-" + palette.name);
        }
      }
    }
    root_->localeScope().setLocale("en");
    theme_->apply(buildLightTheme());
    resize(1000, 700);
    waitForFrame();
  }

  std::unique_ptr<ui::ThemeHost> theme_;
  FakeSyncStatus sync_;
};

TEST_F(StorageDialogsTest, ChoosingS3AsksNothing) {
  Asked<bool> asked(ui::StorageLimitationsDialog::confirm(key_, StorageKind::s3));
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_TRUE(asked.answer());
  EXPECT_EQ(find("storage-limitations-dialog"), nullptr);
  EXPECT_TRUE(ui::storageKindLimitations(texts(), StorageKind::s3).empty());
}

TEST_F(StorageDialogsTest, TheLimitationsDialogNamesTheKindAndListsFiveLimitations) {
  for (const StorageKind kind : {StorageKind::webdav, StorageKind::sftp}) {
    const std::string label = ui::storageKindLabel(texts(), kind);
    SCOPED_TRACE(label);
    Asked<bool> asked(ui::StorageLimitationsDialog::confirm(key_, kind));
    Gtk::Widget* dialog = shown("storage-limitations-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text("storage-limitations-intro"), texts().ownStorageLimitationsIntro(label));
    const auto expected = ui::storageKindLimitations(texts(), kind);
    ASSERT_EQ(expected.size(), 5u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(text("storage-limitation-text-" + std::to_string(i + 1)), expected[i]);
    }
    EXPECT_EQ(find("storage-limitation-text-6"), nullptr);
    std::vector<StorageGlyph*> glyphs;
    glyphsIn(*dialog, glyphs);
    ASSERT_EQ(glyphs.size(), 5u);
    for (StorageGlyph* glyph : glyphs) {
      EXPECT_EQ(glyph->shape(), StorageGlyph::Shape::minusInCircle);
      EXPECT_STREQ(glyph->colorName(), "lumarex_error");
    }
    // Staying on S3 comes first, the acceptance last: left of it on one
    // line, or above it where the two do not fit side by side.
    Gtk::Widget* keep = shown("storage-limitations-keep-s3");
    Gtk::Widget* accept = shown("storage-limitations-accept");
    ASSERT_TRUE(keep != nullptr && accept != nullptr);
    const Gdk::Rectangle first = keep->get_allocation(), last = accept->get_allocation();
    if (first.get_y() == last.get_y()) {
      EXPECT_LE(first.get_x() + first.get_width(), last.get_x());
    } else {
      EXPECT_LE(first.get_y() + first.get_height(), last.get_y());
    }
    EXPECT_EQ(dynamic_cast<Gtk::Button*>(accept)->get_label(), texts().ownStorageLimitationsAcceptAction(label));
    checkLooks(std::string("storage-limitations-") + (kind == StorageKind::sftp ? "sftp" : "webdav"));
    clickWhenShown("storage-limitations-accept");
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_TRUE(asked.answer());
    EXPECT_TRUE(pumpUntil([&] { return find("storage-limitations-dialog") == nullptr; }));
  }
}

TEST_F(StorageDialogsTest, EveryOtherWayOfClosingTheLimitationsDialogStaysOnS3) {
  for (const char* way : {"keep", "close icon", "escape", "outside"}) {
    SCOPED_TRACE(way);
    Asked<bool> asked(ui::StorageLimitationsDialog::confirm(key_, StorageKind::sftp));
    if (std::string(way) == "keep") {
      clickWhenShown("storage-limitations-keep-s3");
    } else {
      closeBy("storage-limitations-dialog", way);
    }
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_FALSE(asked.answer());
    EXPECT_TRUE(pumpUntil([&] { return find("storage-limitations-dialog") == nullptr; }));
  }
}

TEST_F(StorageDialogsTest, TheWebAppLimitationNamesTheConfiguredHost) {
  ASSERT_FALSE(webAppHost().empty());
  EXPECT_EQ(webAppOrigin(), "https://" + webAppHost());
  Asked<bool> asked(ui::StorageLimitationsDialog::confirm(key_, StorageKind::webdav));
  ASSERT_NE(shown("storage-limitation-text-3"), nullptr);
  for (const char* language : {"en", "de", "es", "fr", "it", "ro"}) {
    root_->localeScope().setLocale(language);
    EXPECT_NE(text("storage-limitation-text-3").find(webAppHost()), std::string::npos) << language;
  }
  root_->localeScope().setLocale("en");
  EXPECT_EQ(text("storage-limitation-text-3"),
            "Your photographs will not appear at " + webAppHost() + ". The album list will; the pictures will not.");
  clickWhenShown("BaseDialog close");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
}

TEST_F(StorageDialogsTest, SharingGoesAheadWithoutADialogWhereTheStorageAllowsIt) {
  struct Case {
    const char* name;
    std::optional<SyncStorageStatus> status;
  };
  const Case cases[] = {
      {"before any status", std::nullopt},
      {"the service's storage", storageStatus(true, std::nullopt)},
      // Only the flag counts, never the kind.
      {"sharing with webdav", storageStatus(true, StorageKind::webdav)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sync_.set(FakeSyncStatus::State{.storage = c.status});
    Asked<bool> asked(ui::ensureStorageAllowsSharing(key_, sync_));
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_TRUE(asked.answer());
    EXPECT_EQ(find("sharing-unavailable-dialog"), nullptr);
  }
}

TEST_F(StorageDialogsTest, SharingStopsWithTheReasonHoweverTheDialogCloses) {
  struct Case {
    std::optional<StorageKind> kind;
    StorageKind named;
    const char* way;
  };
  const Case cases[] = {
      {std::nullopt, StorageKind::webdav, "button"},         {StorageKind::sftp, StorageKind::sftp, "button"},
      {StorageKind::sftp, StorageKind::sftp, "close icon"},  {StorageKind::sftp, StorageKind::sftp, "escape"},
      {StorageKind::webdav, StorageKind::webdav, "outside"},
  };
  for (const Case& c : cases) {
    const std::string label = ui::storageKindLabel(texts(), c.named);
    SCOPED_TRACE(label + " " + c.way);
    sync_.set(FakeSyncStatus::State{.storage = storageStatus(false, c.kind)});
    Asked<bool> asked(ui::ensureStorageAllowsSharing(key_, sync_));
    ASSERT_NE(shown("sharing-unavailable-dialog"), nullptr);
    EXPECT_EQ(text("sharing-unavailable-message"), texts().shareAlbumStorageUnsupportedMessage(label));
    EXPECT_NE(text("sharing-unavailable-message").find(label + " storage"), std::string::npos);
    auto* glyph = findAs<StorageGlyph>("sharing-unavailable-icon");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->shape(), StorageGlyph::Shape::cloudStruckThrough);
    EXPECT_STREQ(glyph->colorName(), "lumarex_muted");
    EXPECT_FALSE(asked.done());
    if (std::string(c.way) == "button") {
      clickWhenShown("sharing-unavailable-close");
    } else {
      closeBy("sharing-unavailable-dialog", c.way);
    }
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_FALSE(asked.answer());
    EXPECT_TRUE(pumpUntil([&] { return find("sharing-unavailable-dialog") == nullptr; }));
  }
}

TEST_F(StorageDialogsTest, TheSharingDialogLooks) {
  sync_.set(FakeSyncStatus::State{.storage = storageStatus(false, StorageKind::sftp)});
  Asked<bool> asked(ui::ensureStorageAllowsSharing(key_, sync_));
  ASSERT_NE(shown("sharing-unavailable-dialog"), nullptr);
  checkLooks("sharing-unavailable-sftp");
  clickWhenShown("sharing-unavailable-close");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
}

const std::string kFingerprint = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
const std::string kOtherFingerprint = "SHA256:0qUXKXnHNdKJ1wtdWHzX5RjCKK9AxuUTmQAbmKvEIlo";

// The family and weight the label's own attributes give it.
std::pair<std::string, int> fontOf(Gtk::Label& label) {
  std::pair<std::string, int> font{"", PANGO_WEIGHT_NORMAL};
  PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
  if (attributes == nullptr) return font;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
  if (auto* family = reinterpret_cast<PangoAttrString*>(pango_attr_iterator_get(it, PANGO_ATTR_FAMILY)))
    font.first = family->value;
  if (auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT)))
    font.second = weight->value;
  pango_attr_iterator_destroy(it);
  return font;
}

TEST_F(StorageDialogsTest, TheKnownHostKeyIsTrustedWithoutAsking) {
  Asked<bool> asked(ui::confirmHostKey(key_, kFingerprint, "files.example.org", kFingerprint));
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_TRUE(asked.answer());
  EXPECT_EQ(find("own-storage-host-key-dialog"), nullptr);
}

TEST_F(StorageDialogsTest, TheHostKeyQuestionShowsTheServerAsPlainText) {
  struct Case {
    const char* name;
    std::optional<std::string> known;
    bool changed;
  };
  // A host that reads as markup must show as typed.
  const std::string host = "<b>files</b>&amp;.example.org";
  for (const Case& c : {Case{"first use", std::nullopt, false}, Case{"changed", kOtherFingerprint, true}}) {
    SCOPED_TRACE(c.name);
    Asked<bool> asked(ui::confirmHostKey(key_, kFingerprint, host, c.known));
    ASSERT_NE(shown("own-storage-host-key-dialog"), nullptr);
    EXPECT_EQ(text("BaseDialog title"),
              c.changed ? texts().ownStorageHostKeyChangedTitle() : texts().ownStorageHostKeyTitle());
    EXPECT_EQ(text("own-storage-host-key-message"),
              c.changed ? texts().ownStorageHostKeyChangedMessage(host) : texts().ownStorageHostKeyMessage(host));
    EXPECT_EQ(text("own-storage-host-key-fingerprint"), kFingerprint);
    EXPECT_EQ(text("own-storage-host-key-hint"), texts().ownStorageHostKeyCompareHint());
    auto* fingerprint = findAs<Gtk::Label>("own-storage-host-key-fingerprint");
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_TRUE(fingerprint->get_selectable());
    EXPECT_EQ(fontOf(*fingerprint), std::make_pair(std::string("monospace"), int(PANGO_WEIGHT_SEMIBOLD)));
    for (const char* name : {"own-storage-host-key-message", "own-storage-host-key-fingerprint"}) {
      EXPECT_FALSE(findAs<Gtk::Label>(name)->get_use_markup()) << name;
    }
    auto* trust = findAs<ui::BaseButton>("own-storage-host-key-trust");
    ASSERT_NE(trust, nullptr);
    EXPECT_EQ(trust->get_label(), texts().ownStorageHostKeyTrustAction());
    EXPECT_EQ(trust->tone(), c.changed ? ui::BaseButtonTone::danger : ui::BaseButtonTone::primary);
    auto* cancel = findAs<ui::BaseButton>("own-storage-host-key-dialog-cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->tone(), ui::BaseButtonTone::secondary);
    checkLooks(std::string("own-storage-host-key-") + (c.changed ? "changed" : "first-use"));
    clickWhenShown("own-storage-host-key-trust");
    ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
    EXPECT_TRUE(asked.answer());
    EXPECT_TRUE(pumpUntil([&] { return find("own-storage-host-key-dialog") == nullptr; }));
  }
}

TEST_F(StorageDialogsTest, TheOwnStorageQuestionsAnswerFalseUnlessConfirmed) {
  struct Question {
    const char* dialog;
    std::function<Task<bool>()> ask;
  };
  const Question questions[] = {
      {"own-storage-host-key-dialog",
       [this] { return ui::confirmHostKey(key_, kFingerprint, "files.example.org", std::nullopt); }},
      {"own-storage-new-location-dialog", [this] { return ui::confirmNewLocation(key_); }},
  };
  for (const Question& question : questions) {
    for (const char* way : {"cancel", "close icon"}) {
      SCOPED_TRACE(std::string(question.dialog) + " " + way);
      Asked<bool> asked(question.ask());
      if (std::string(way) == "cancel") {
        clickWhenShown(std::string(question.dialog) + "-cancel");
      } else {
        closeBy(question.dialog, way);
      }
      ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
      EXPECT_FALSE(asked.answer());
      EXPECT_TRUE(pumpUntil([&] { return find(question.dialog) == nullptr; }));
    }
    // A click outside and Escape leave the question open and unanswered.
    for (const char* way : {"outside", "escape"}) {
      SCOPED_TRACE(std::string(question.dialog) + " " + way);
      Asked<bool> asked(question.ask());
      closeBy(question.dialog, way);
      waitForFrame();
      waitForFrame();
      EXPECT_FALSE(asked.done());
      EXPECT_NE(shown(question.dialog), nullptr);
      clickWhenShown(std::string(question.dialog) + "-cancel");
      ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
      EXPECT_FALSE(asked.answer());
      EXPECT_TRUE(pumpUntil([&] { return find(question.dialog) == nullptr; }));
    }
  }
}

TEST_F(StorageDialogsTest, TheNewLocationQuestionAsksBeforeUploadingEverything) {
  Asked<bool> asked(ui::confirmNewLocation(key_));
  ASSERT_NE(shown("own-storage-new-location-dialog"), nullptr);
  EXPECT_EQ(text("BaseDialog title"), texts().ownStorageNewLocationTitle());
  EXPECT_EQ(text("own-storage-new-location-message"), texts().ownStorageNewLocationMessage());
  auto* upload = findAs<ui::BaseButton>("own-storage-new-location-upload");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->get_label(), texts().ownStorageNewLocationAction());
  EXPECT_EQ(upload->tone(), ui::BaseButtonTone::danger);
  checkLooks("own-storage-new-location");
  clickWhenShown("own-storage-new-location-upload");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_TRUE(asked.answer());
}

}  // namespace
}  // namespace lumarex::testing
