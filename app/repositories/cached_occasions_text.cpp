#include "repositories/cached_occasions_text.hpp"

#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "core/own_json.hpp"

namespace lumarex {

namespace {

using Json = nlohmann::json;

// Builds the result from the parser's events. Each occasion is gathered as a
// small object of its members and read by `MediaOccasion::fromJson`, except
// its item ids, which go straight into a list; "home" is gathered whole.
// Members of the entry it does not know are passed over.
class CachedOccasionsEvents final : public nlohmann::json_sax<Json> {
 public:
  explicit CachedOccasionsEvents(const std::string& fingerprint) : fingerprint_(fingerprint) {}

  // The result once the whole text was read, else none.
  std::optional<CachedOccasions> take() {
    if (!fingerprintMatches_ || !occasionsSeen_) return std::nullopt;
    cached_.fingerprint = fingerprint_;
    return std::move(cached_);
  }

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool binary(binary_t&) override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool string(string_t& value) override {
    if (skipping_ == 0 && gathering_.empty() && depth_ == 4 && inItemIds_) {
      itemIds_.push_back(std::move(value));
      return true;
    }
    return scalar(Json(std::move(value)));
  }

  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    if (!gathering_.empty()) {
      key_ = std::move(name);
      return true;
    }
    if (depth_ == 1) entryKey_ = std::move(name);
    if (depth_ == 3) memberKey_ = std::move(name);
    return true;
  }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

 private:
  // A value that is no array or object, at the current place.
  bool scalar(Json value) {
    if (skipping_ > 0) return true;
    if (!gathering_.empty()) {
      place(std::move(value));
      return true;
    }
    switch (depth_) {
      case 1:
        if (entryKey_ == "fingerprint") {
          fingerprintMatches_ = value.is_string() && value.get_ref<const std::string&>() == fingerprint_;
          return fingerprintMatches_;
        }
        if (entryKey_ == "home") {
          // null is no home; anything else that is no object is no home
          // location at all.
          cached_.home.reset();
          return value.is_null();
        }
        return entryKey_ != "occasions";
      case 2:
        return false;  // an occasion that is no object
      case 3:
        occasion_[memberKey_] = std::move(value);
        return true;
      case 4:
        return true;  // an item id that is no text is left out
      default:
        return false;  // a top level that is no object
    }
  }

  bool open(Json container) {
    if (depth_ >= kOwnJsonMaxDepth) return false;
    ++depth_;
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (!gathering_.empty()) {
      gathering_.push_back(place(std::move(container)));
      return true;
    }
    const bool object = container.is_object();
    switch (depth_) {
      case 1:
        return object;
      case 2:
        if (entryKey_ == "home") return object && gather(homeJson_, std::move(container));
        if (entryKey_ == "occasions") {
          occasionsSeen_ = !object;
          cached_.occasions.clear();
          return occasionsSeen_;
        }
        skipping_ = 1;
        return true;
      case 3:
        if (!object) return false;
        occasion_ = Json::object();
        itemIds_.clear();
        itemIdsSeen_ = false;
        return true;
      case 4:
        if (memberKey_ == "i" && !object) {
          inItemIds_ = true;
          itemIdsSeen_ = true;
          itemIds_.clear();
          occasion_.erase("i");
          return true;
        }
        if (memberKey_ == "i") itemIdsSeen_ = false;
        return gather(occasion_[memberKey_], std::move(container));
      default:
        skipping_ = 1;  // inside the item ids: not a text, left out
        return true;
    }
  }

  bool close() {
    --depth_;
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (!gathering_.empty()) {
      gathering_.pop_back();
      if (gathering_.empty() && depth_ == 1 && entryKey_ == "home") {
        cached_.home = HomeLocation::fromJson(homeJson_);
        return cached_.home.has_value();
      }
      return true;
    }
    switch (depth_) {
      case 3:
        inItemIds_ = false;
        return true;
      case 2: {
        auto occasion = MediaOccasion::fromJson(std::move(occasion_));
        if (!occasion) return false;
        if (itemIdsSeen_) occasion->itemIds = std::move(itemIds_);
        cached_.occasions.push_back(std::move(*occasion));
        return true;
      }
      default:
        return true;
    }
  }

  // Starts gathering a container into `slot`.
  bool gather(Json& slot, Json container) {
    slot = std::move(container);
    gathering_.push_back(&slot);
    return true;
  }

  // Puts a value into the container being gathered; its address.
  Json* place(Json value) {
    Json& container = *gathering_.back();
    if (container.is_object()) return &(container[key_] = std::move(value));
    container.push_back(std::move(value));
    return &container.back();
  }

  const std::string& fingerprint_;
  CachedOccasions cached_;
  bool fingerprintMatches_ = false;
  bool occasionsSeen_ = false;
  // Open arrays and objects around the current place (1 inside the entry).
  int depth_ = 0;
  // Open containers of a member passed over.
  int skipping_ = 0;
  std::string entryKey_;
  std::string memberKey_;
  std::string key_;
  // The containers being gathered, innermost last.
  std::vector<Json*> gathering_;
  Json homeJson_;
  Json occasion_;
  std::vector<std::string> itemIds_;
  bool inItemIds_ = false;
  bool itemIdsSeen_ = false;
};

}  // namespace

std::string cachedOccasionsText(const CachedOccasions& cached) {
  std::string text = "{\"fingerprint\":";
  appendRecordJsonString(text, cached.fingerprint);
  text += ",\"home\":";
  text += cached.home ? recordJsonText(cached.home->toJson()) : "null";
  text += ",\"occasions\":[";
  for (std::size_t i = 0; i < cached.occasions.size(); ++i) {
    if (i > 0) text += ',';
    cached.occasions[i].appendJsonText(text);
  }
  text += "]}";
  return text;
}

std::optional<CachedOccasions> cachedOccasionsFromText(std::string_view text, const std::string& fingerprint) {
  // The parser would take a NUL byte for the end of the text.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  CachedOccasionsEvents events(fingerprint);
  try {
    if (!Json::sax_parse(text, &events)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return events.take();
}

}  // namespace lumarex
