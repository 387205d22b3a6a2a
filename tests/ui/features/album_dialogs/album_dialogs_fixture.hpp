#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/features/media_actions/media_actions_fixture.hpp"

namespace lumarex::testing {

// Runs a dialog's task and keeps its answer once it ends.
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

inline Album albumNamed(const std::string& title) {
  Album album;
  album.id = "id-" + title;
  album.title = title;
  return album;
}

// The dialogs over an app root on a real display, with the real library
// and time that moves only when told.
class AlbumDialogsTest : public MediaActionsTest {
 protected:
  Gtk::Entry& field(const std::string& name) {
    Gtk::Entry* entry = nullptr;
    const bool focused = pumpUntil([&] { return (entry = findAs<Gtk::Entry>(name)) != nullptr && entry->has_focus(); });
    EXPECT_TRUE(focused) << name << " is not focused";
    if (entry == nullptr) throw std::runtime_error("no field " + name);
    return *entry;
  }
  // Types through the keyboard at the end of what the field holds.
  void type(Gtk::Entry& entry, const std::string& text) {
    ASSERT_TRUE(entry.has_focus()) << "typing into an unfocused field";
    entry.set_position(-1);
    const std::size_t before = entry.get_text().bytes();
    for (char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    ASSERT_TRUE(pumpUntil([&] { return entry.get_text().bytes() >= before + text.size(); }));
  }
  // The texts of every label inside `widget`, joined.
  static void forEachLabel(Gtk::Widget& widget, std::string& out) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out += label->get_text().raw();
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) forEachLabel(*child, out);
  }
  bool sensitive(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_sensitive();
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label == nullptr ? std::string("(none)") : label->get_text().raw();
  }
};

}  // namespace lumarex::testing
