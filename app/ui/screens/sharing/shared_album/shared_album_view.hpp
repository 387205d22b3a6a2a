#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/single_flight.hpp"
#include "core/task_scope.hpp"
#include "models/sharing/shared_album_contents.hpp"
#include "ui/screens/sharing/shared_album/shared_album_services.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class AlbumShareLinkRepository;
}

namespace lumarex::ui {

class AppTextField;
class BaseButton;
class SharedAlbumGallery;
class WindowChromeScreen;

// An album shared through a public link, without an account: it asks the
// service whether the link holds and needs a password, asks for the
// password when it does, then shows the album's media as a grid; a click
// shows one item full screen. A link that is gone, too many attempts and
// other failures each get their message. Nothing here downloads, saves or
// plays: a video shows its preview only. Contents older than 50 minutes
// (their picture addresses expire) are renewed before an item opens full
// screen and after a picture fails, at most once per 50 minutes. Named
// "SharedAlbumView".
class SharedAlbumView : public Gtk::Box {
 public:
  enum class Stage { loading, password, ready, gone, error };

  static constexpr std::chrono::seconds kStaleAfter{3000};

  SharedAlbumView(NavigatorKey key, LocaleScope& scope, SharedAlbumServices services, std::string token);
  ~SharedAlbumView() override;

  // The screen for a link's token, over the navigator's locale.
  static RouteBuilder routeBuilder(NavigatorKey key, SharedAlbumServices services, std::string token);

  Stage stage() const { return stage_; }
  const std::optional<SharedAlbumContents>& contents() const { return contents_; }
  // The top bar's title: the album's once known, else the app's.
  std::string title() const;

  // Never throw.
  Task<void> probe();
  Task<void> open();
  // Renews the contents when they are 50 minutes old and no attempt was
  // made in the last 50; callers meanwhile share the one renewal.
  Task<void> refreshIfStale();
  // The item with the same id in the current contents, else `item`.
  SharedAlbumItem current(const SharedAlbumItem& item) const;
  // Shows `item` full screen once the contents are renewed when stale.
  Task<void> openFullscreen(SharedAlbumItem item);

 private:
  AlbumShareLinkRepository& repository();
  std::optional<std::string> password() const;
  std::optional<std::string> noticeText() const;
  void enter(Stage stage);
  void rebuild();
  void updatePrompt();
  void showBar();
  Gtk::Widget* passwordPrompt();
  Gtk::Widget* message(const char* name, const char* icon, TextSource title, TextSource text, TextSource button,
                       std::function<void()> action);
  Task<void> renew();

  NavigatorKey key_;
  LocaleScope& scope_;
  SharedAlbumServices services_;
  std::string token_;
  std::unique_ptr<AlbumShareLinkRepository> repository_;
  Glib::RefPtr<Gtk::EntryBuffer> password_ = Gtk::EntryBuffer::create();
  Stage stage_ = Stage::loading;
  std::optional<SharedAlbumContents> contents_;
  std::optional<std::string> albumTitle_;
  bool wrongPassword_ = false;
  bool opening_ = false;
  // The extra line of the prompt or the error message, kept by kind so a
  // language change re-reads it.
  enum class Notice { tooManyAttempts, openFailed };
  std::optional<Notice> notice_;
  std::optional<Clock::WallTime> openedAt_;
  std::optional<Clock::WallTime> lastRefreshAttempt_;
  SingleFlight refresh_;
  bool probeStarted_ = false;

  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box barSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label footer_;
  std::unique_ptr<WindowChromeScreen> screen_;
  SharedAlbumGallery* gallery_ = nullptr;
  AppTextField* field_ = nullptr;
  Gtk::Label* promptNote_ = nullptr;
  BaseButton* openButton_ = nullptr;
  sigc::connection localeWatch_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
