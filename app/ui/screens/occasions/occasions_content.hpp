#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "services/intelligence/occasions_loading.hpp"
#include "ui/features/place_indexing_banner/place_indexing_banner_slot.hpp"
#include "ui/screens/utility/utility_header_shell.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

// What the home dialog answers: the chosen home, or none to have home worked
// out from the photographs again.
struct HomeChoice {
  std::optional<HomeLocation> home;
  bool operator==(const HomeChoice&) const = default;
};

struct OccasionsContentServices {
  LocaleScope& scope;
  NavigatorKey key;
  LocalImageViewServices images;
  OccasionsLoadingPorts ports;
};

struct OccasionsContentConfig {
  std::function<void()> onClose;
  // A row was chosen: its occasion and the title it shows.
  std::function<void(const MediaOccasion& occasion, const std::string& title)> onOpenOccasion;
  double horizontalPadding = 24;
};

// The library's trips, days out and events, newest first in three
// sections, under a glass header with a refresh button; the place indexing
// banner while positions are read; at the end where home is believed to be,
// with a dialog to choose it. Built over its own `OccasionsLoading`, which
// goes with it.
class OccasionsContent : public Gtk::Overlay {
 public:
  enum class Body { scanning, error, empty, list };

  OccasionsContent(OccasionsContentServices services, OccasionsContentConfig config);
  ~OccasionsContent() override;

  Body shownBody() const { return body_; }
  OccasionsLoading& loading() { return *loading_; }
  // The home dialog; its answer applies as a choice would.
  void openHomeDialog();

 private:
  void follow();
  void showBody();
  void showBanner();
  std::unique_ptr<Gtk::Widget> buildScanning();
  std::unique_ptr<Gtk::Widget> buildEmpty();
  std::unique_ptr<Gtk::Widget> buildList();
  Gtk::Widget* buildHomeFooter();
  void buildHeader();
  Task<void> confirmRecomputeHome();
  const AppLocalizations& texts() const;

  OccasionsContentServices services_;
  OccasionsContentConfig config_;
  std::unique_ptr<OccasionsLoading> loading_;
  Body body_ = Body::scanning;
  // What the body was built from, so that progress alone rebuilds nothing.
  struct Built {
    Body body = Body::scanning;
    std::optional<std::vector<MediaOccasion>> occasions;
    std::optional<HomeLocation> home;
    std::string locale;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  PlaceIndexingBannerSlot bannerSlot_{services_.scope, "occasions-indexing-banner"};
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button* refresh_ = nullptr;
  std::unique_ptr<UtilityHeaderShell> shell_;
  sigc::connection changed_;
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
