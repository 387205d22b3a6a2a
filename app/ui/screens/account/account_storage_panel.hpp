#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <optional>

#include "screen_logic/account/account_storage_use.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class SyncStatusSource;
}

namespace lumarex::ui {

// The account's cloud storage: a cloud icon, the title and, at the right,
// used of quota; under it a bar filled to the used share in the accent
// colour (primary, the tertiary one from 90 %, the error colour when full),
// and the nearly-full or full message in that colour. Shows nothing while
// the sync engine has no status or the quota is 0. Follows the sync
// engine's changes.
class AccountStoragePanel : public Gtk::Box {
 public:
  // Without a sync engine (`sync` not offered) it has no status: nothing
  // shown.
  AccountStoragePanel(LocaleScope& scope, SyncStatusSource& sync);
  ~AccountStoragePanel() override;

  // What is shown now; none while the panel shows nothing.
  const std::optional<AccountStorageUse>& use() const { return use_; }
  Gtk::Label& usage() { return usage_; }
  Gtk::Label& message() { return message_; }
  Gtk::Widget& bar() { return bar_; }

 private:
  class Bar : public Gtk::DrawingArea {
   public:
    explicit Bar(AccountStoragePanel& panel);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    AccountStoragePanel& panel_;
  };

  void refresh();

  LocaleScope& scope_;
  SyncStatusSource& sync_;
  std::optional<AccountStorageUse> use_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label usage_;
  Bar bar_;
  Gtk::Label message_;
  sigc::connection syncWatch_;
  sigc::connection localeWatch_;
};

}  // namespace lumarex::ui
