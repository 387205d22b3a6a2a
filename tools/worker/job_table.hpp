#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace lumarex::worker {

// One kind of job the helper can run: its id (from
// services/worker/killable_job_kinds.hpp) and the function that turns the
// input into the result. A job signals failure by throwing or answering null.
struct JobKind {
  std::string_view id;
  nlohmann::json (*run)(const nlohmann::json& input);
};

// The fixed table of job kinds, looked up by id.
std::span<const JobKind> jobTable();
const JobKind* findJob(std::string_view id);

}  // namespace lumarex::worker
