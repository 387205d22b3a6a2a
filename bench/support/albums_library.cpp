/*
 * Builds the albums state for a benchmark on top of real folders. The constructor makes a
 * temporary support folder, roots the boxes there, builds the repository over the storage backend
 * and hands it to the provider, each step needing the one before. The destructor ends the provider
 * and then deletes the folder.
 */
#include "support/albums_library.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

namespace lumarex::bench {

AlbumsLibrary::AlbumsLibrary(const std::filesystem::path& albumsRoot, ImageTakenAtJob imageTakenAt) {
  gchar* made = g_dir_make_tmp("lumarex-albums-library-support-XXXXXX", nullptr);
  support = made;
  g_free(made);
  boxes.rootAt(support);
  IoAlbumStorageBackend::Options backendOptions;
  backendOptions.supportDirectory = support;
  if (imageTakenAt) {
    backendOptions.imageTakenAt = std::move(imageTakenAt);
  } else {
    // Answers one JSON null per path, so three paths give [null,null,null] and no file is opened.
    backendOptions.imageTakenAt = [](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
      co_return nlohmann::json(std::vector<std::nullptr_t>(paths.size(), nullptr));
    };
  }
  const std::string root = albumsRoot.string();
  AlbumRepositoryOptions options;
  // The coroutine reads root out of this closure, so the closure has to outlive each task it
  // makes.
  options.defaultFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
    co_return DefaultAlbumsFolderConfiguration{true, root};
  };
  albums = std::make_unique<AlbumRepository>(
      boxes, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock, [root] { return std::optional(root); },
      options);
  state = std::make_unique<AlbumsProvider>(AlbumsProvider::Services{*albums, tags, boxes, clock, timers, support});
}

AlbumsLibrary::~AlbumsLibrary() {
  // Member destruction would come only after this body, so the state is ended by hand before its
  // folder goes.
  state.reset();
  std::error_code ignored;
  std::filesystem::remove_all(support, ignored);
}

}  // namespace lumarex::bench
