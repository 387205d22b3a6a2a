/*
 * Wraps a real folder backend so that a derived class can step in on single calls. Each method
 * passes its arguments to the same method of `inner_` and returns that result as it is, whether a
 * task, a stream or a plain string. Overrides see only calls made through this object: when the
 * inner backend calls one of its own methods, it does not come back through here.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"

namespace lumarex::testing {

// The desktop backend over real folders, every call handed on unchanged. A
// test or benchmark derives from it and overrides only the calls it counts,
// delays or fails; the override reaches the real one through `inner()`.
class ForwardingAlbumBackend : public AlbumStorageBackend {
 public:
  // The options go straight to the real backend; nothing of them is kept here.
  explicit ForwardingAlbumBackend(IoAlbumStorageBackend::Options options) : inner_(std::move(options)) {}

  // Not a coroutine: the inner task itself is returned, so forwarding adds no suspension point.
  // The by-value arguments are moved on, as in the methods below.
  Task<std::vector<AlbumMediaItem>> listMediaItems(std::string albumId, std::string folderPath) override {
    return inner_.listMediaItems(std::move(albumId), std::move(folderPath));
  }
  // One call stands for the whole stream, so an override that counts or delays batches has to wrap
  // the returned stream.
  Stream<std::vector<AlbumMediaItem>> streamMediaItemBatches(std::string albumId, std::string folderPath) override {
    return inner_.streamMediaItemBatches(std::move(albumId), std::move(folderPath));
  }
  Task<AlbumDirectoryStats> scanDirectory(std::string folderPath) override {
    return inner_.scanDirectory(std::move(folderPath));
  }
  Task<std::optional<CaptureDates>> readCaptureDates(std::vector<AlbumCoverCandidate> candidates) override {
    return inner_.readCaptureDates(std::move(candidates));
  }
  Task<bool> fileExists(std::string path) override { return inner_.fileExists(std::move(path)); }
  Task<std::optional<std::int64_t>> fileLength(std::string path) override { return inner_.fileLength(std::move(path)); }
  Task<std::optional<std::string>> readFileBytes(std::string path) override {
    return inner_.readFileBytes(std::move(path));
  }
  Task<std::vector<std::string>> listDirectories(std::string folderPath) override {
    return inner_.listDirectories(std::move(folderPath));
  }
  Task<bool> directoryExists(std::string path) override { return inner_.directoryExists(std::move(path)); }
  Task<void> ensureDirectory(std::string path) override { return inner_.ensureDirectory(std::move(path)); }
  // Both optionals are passed on as given; which of them supplies the content is left to the inner
  // backend.
  Task<void> copyFile(std::string destinationPath, std::optional<std::string> sourcePath,
                      std::optional<std::string> bytes) override {
    return inner_.copyFile(std::move(destinationPath), std::move(sourcePath), std::move(bytes));
  }
  // Forwarded separately from copyFile, so a test that fails or counts every copy must override
  // both, and likewise for the two moveFile variants.
  Task<void> copyFileWithoutReplacing(std::string destinationPath, std::optional<std::string> sourcePath,
                                      std::optional<std::string> bytes) override {
    return inner_.copyFileWithoutReplacing(std::move(destinationPath), std::move(sourcePath), std::move(bytes));
  }
  Task<void> stageCopy(std::string stagingPath, std::string sourcePath) override {
    return inner_.stageCopy(std::move(stagingPath), std::move(sourcePath));
  }
  Task<void> moveFile(std::string sourcePath, std::string destinationPath) override {
    return inner_.moveFile(std::move(sourcePath), std::move(destinationPath));
  }
  Task<void> moveFileWithoutReplacing(std::string sourcePath, std::string destinationPath) override {
    return inner_.moveFileWithoutReplacing(std::move(sourcePath), std::move(destinationPath));
  }
  Task<void> deleteFile(std::string path) override { return inner_.deleteFile(std::move(path)); }
  Task<void> copyDirectory(std::string sourcePath, std::string destinationPath) override {
    return inner_.copyDirectory(std::move(sourcePath), std::move(destinationPath));
  }
  Task<void> moveDirectory(std::string sourcePath, std::string destinationPath) override {
    return inner_.moveDirectory(std::move(sourcePath), std::move(destinationPath));
  }
  Task<void> deleteDirectory(std::string path) override { return inner_.deleteDirectory(std::move(path)); }
  Task<bool> deleteDirectoryIfEmpty(std::string path) override {
    return inner_.deleteDirectoryIfEmpty(std::move(path));
  }
  // Answers directly and not through a task. Being const, it uses `inner_` itself, because inner()
  // is not const.
  std::string replacedBackupPathFor(const std::string& destinationPath) const override {
    return inner_.replacedBackupPathFor(destinationPath);
  }
  std::string copyStagingPathFor(const std::string& destinationPath) const override {
    return inner_.copyStagingPathFor(destinationPath);
  }
  Task<std::string> getRepositoryRootPath() override { return inner_.getRepositoryRootPath(); }

 protected:
  // An override must go on through this: calling its own method again would recurse, while a call
  // on the returned object runs the real work. The reference is valid as long as this object
  // lives.
  IoAlbumStorageBackend& inner() { return inner_; }

 private:
  // Held by value as the concrete type, so it is built with this object and destroyed with it.
  IoAlbumStorageBackend inner_;
};

}  // namespace lumarex::testing
