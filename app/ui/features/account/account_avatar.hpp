#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"

namespace lumarex {
class ProfilePhotoCache;
}

namespace lumarex::ui {

// The account's round picture: a circle tinted with the primary colour
// holding the name's initials in bold, or a person icon when there are
// none, and the profile photo over it once its file is known. The photo's
// file comes from the profile photo cache: at once when the cache already
// holds it, else from a download started without waiting; a download for an
// address the avatar no longer shows is dropped. A photo that cannot be read
// leaves the initials or the icon in place. Named "account-avatar".
class AccountAvatar : public Gtk::DrawingArea {
 public:
  // Without `photos` no photo is ever shown.
  explicit AccountAvatar(double radius, ProfilePhotoCache* photos = nullptr);
  ~AccountAvatar() override;

  // An empty name or address counts as none. Nothing happens when both are
  // the ones shown.
  void setAccount(const std::string& name, const std::string& photoAddress);

  const std::string& name() const { return name_; }
  const std::string& initials() const { return initials_; }
  const std::string& photoAddress() const { return address_; }
  // The photo's local file once known.
  const std::optional<std::filesystem::path>& photoPath() const { return path_; }
  // Whether the photo's file was read and is drawn.
  bool showsPhoto() const { return static_cast<bool>(photo_); }
  double radius() const { return radius_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void lookUpPhoto();
  void usePath(std::filesystem::path path);
  Task<void> resolve(std::string address);
  Task<void> load(std::filesystem::path path, std::uint64_t generation);

  double radius_;
  ProfilePhotoCache* photos_;
  std::string name_;
  std::string address_;
  std::string initials_;
  std::optional<std::filesystem::path> path_;
  Glib::RefPtr<Gdk::Pixbuf> photo_;
  // Raised at every change of the path: a read finishing for an older one
  // is dropped.
  std::uint64_t generation_ = 0;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
