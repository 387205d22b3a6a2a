#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/trashed_item.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex {
class AlbumsProvider;
}

namespace lumarex::ui {

// The trash work of the albums state holder, as the trash screen calls it.
struct TrashOperations {
  std::function<Task<int>()> purgeExpired;
  std::function<Task<std::vector<TrashedItem>>()> load;
  // False when the file was not put back.
  std::function<Task<bool>(TrashedItem)> restore;
  // Answers whether the file is gone.
  std::function<Task<bool>(TrashedItem)> purge;
  std::function<Task<int>()> empty;

  static TrashOperations of(AlbumsProvider& albums);
};

struct TrashContentServices {
  TrashOperations trash;
  LocalImageViewServices images;
  LocaleScope& scope;
  NavigatorKey key;
  // Counts the days each file has left.
  const Clock& clock;
};

// The trash: the files the library moved into its private trash, newest
// first, with the days each has left, its size and a menu to restore it or
// erase it for good (after a question); Empty trash erases them all after
// its own question. Every change goes through the albums state holder and
// ends in a reload. A list that cannot be read shows the error block with
// Retry; an erase that left files behind says so. Its work runs in its
// task scope: once it is gone, nothing lands.
class TrashContent : public Gtk::Box {
 public:
  enum class Body { spinner, error, empty, list };

  TrashContent(TrashContentServices services, std::function<void()> onClose, double horizontalPadding = 24);
  ~TrashContent() override;

  const std::optional<std::vector<TrashedItem>>& trashItems() const { return items_; }
  const std::optional<std::string>& restoreMessage() const { return restoreMessage_; }
  Body shownBody() const { return body_; }

  void retry();
  Task<void> restore(TrashedItem item);
  Task<void> purge(TrashedItem item);
  Task<void> confirmEmpty();

 private:
  Task<void> load();
  void showBody();
  std::unique_ptr<Gtk::Widget> buildList();
  std::unique_ptr<Gtk::Widget> buildEmpty();
  Gtk::Widget* buildRow(const TrashedItem& item, std::size_t index);
  void openRowMenu(Gtk::Widget& anchor, const TrashedItem& item);
  void showMessage(std::string text);

  TrashContentServices services_;
  std::function<void()> onClose_;
  double horizontalPadding_;
  std::optional<std::vector<TrashedItem>> items_;
  std::optional<std::string> restoreMessage_;
  bool loadFailed_ = false;
  Body body_ = Body::spinner;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  std::unique_ptr<Gtk::Button> emptyButton_;
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
