#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "screen_logic/cleanup/removal_safety.hpp"
#include "services/intelligence/media_cleanup.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex {
class AlbumsProvider;
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

class AlbumMediaBrowser;

struct CleanupReviewServices {
  AlbumsProvider& albums;
  SettingsProvider& settings;
  LocalImageViewServices images;
  LocaleScope& scope;
  NavigatorKey key;
  int currentYear = 2026;
};

// The title and description of a suggestion's reason, shared by the cleanup
// list and its review page.
std::string titleForReason(const AppLocalizations& texts, CleanupReason reason);
std::string descriptionForReason(const AppLocalizations& texts, CleanupReason reason);

// One cleanup suggestion to go through: its items ticked as the reason
// says (copies kept in another album than their keeper left unticked), a
// click ticks, and the ticked ones that may really go move to the library's
// private trash after a question and a last look that they did not change.
// It stays open afterwards and tells the cleanup list through `onChanged`.
class CleanupReviewContent : public Gtk::Box {
 public:
  CleanupReviewContent(CleanupReviewServices services, CleanupSuggestion suggestion, std::function<void()> onClose,
                       std::function<void()> onChanged);
  ~CleanupReviewContent() override;

  const std::vector<AlbumMediaItem>& items() const { return items_; }
  const std::vector<std::string>& selectedIds() const { return selectedIds_; }
  bool deleting() const { return deleting_; }

  void toggle(const AlbumMediaItem& item);
  void selectAllOrNone();

 private:
  Task<void> remove();
  Task<void> pruneToLibrary();
  Task<void> stampListed();
  void showBody();
  void updateFooter();
  void showMessage(std::string text);

  CleanupReviewServices services_;
  CleanupSuggestion suggestion_;
  std::function<void()> onClose_;
  std::function<void()> onChanged_;
  std::vector<AlbumMediaItem> items_;
  std::vector<std::string> selectedIds_;
  // The files as they were when the page opened.
  cleanup::FileStamps listed_;
  bool stamped_ = false;
  bool deleting_ = false;

  Gtk::Button* selectToggle_ = nullptr;
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  Gtk::Box footerAction_{Gtk::ORIENTATION_HORIZONTAL, 0};
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
