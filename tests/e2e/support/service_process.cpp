/*
 * Runs the test service as a child process and talks to its control routes over HTTPS. The
 * constructor waits for the first line of the log, a JSON object with the address and the CA file,
 * and the other calls depend on that address. They go through control, which turns each failure it
 * detects into null; the helpers then answer with an empty string or list.
 */
#include "service_process.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "peer/servers/service/raw_https.hpp"

namespace lumarex::testing {

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& program, const std::filesystem::path& dir)
    : outputPath_(dir / "service.log") {
  std::filesystem::create_directories(dir);
  // The port is passed as 0, so the address to use is known only from what the program prints.
  child_ = std::make_unique<Child>(std::vector<std::string>{program, "--port", "0", "--dir", dir.string()},
                                   std::map<std::string, std::string>{{"PATH", g_getenv("PATH")}}, dir.string(),
                                   outputPath_.string());
  // The first line, printed once the service accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Also ends when the child exits, so a failed start does not use up the 20 seconds. url_ then
  // stays empty and started() is false.
  while (std::chrono::steady_clock::now() < deadline && child_->running()) {
    const std::string text = readFile(outputPath_);
    const auto newline = text.find('\n');
    // Until the newline is there the line may be only partly written, and half an object would not
    // parse.
    if (newline != std::string::npos) {
      // The last argument turns exceptions off: bad input gives a discarded value, which is not an
      // object.
      const auto line = nlohmann::json::parse(text.substr(0, newline), nullptr, false);
      if (line.is_object()) {
        url_ = line.value("url", "");
        caFile_ = line.value("caFile", "");
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ServiceProcess::output() const {
  return readFile(outputPath_);
}

nlohmann::json ServiceProcess::control(const std::string& method, const std::string& path, const nlohmann::json& body) {
  if (!started()) return nullptr;
  const std::string origin = url_.substr(0, url_.size() - std::string("/api").size());
  const auto answer = test_service::curl(caFile_, method, origin + "/__test" + path, body.is_null() ? "" : body.dump());
  if (answer.status != 200) return nullptr;
  const auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("data")) return nullptr;
  return parsed["data"];
}

std::string ServiceProcess::mailedCode(const std::string& to, const std::string& kind) {
  const auto mails = control("GET", "/outbox?to=" + to + "&kind=" + kind);
  if (!mails.is_array() || mails.empty()) return {};
  // Takes the last entry as the newest, which relies on the outbox listing mails in order of
  // arrival.
  return mails.back().value("code", "");
}

std::string ServiceProcess::currentTotp(const std::string& email) {
  const auto answer = control("GET", "/totp?email=" + email);
  return answer.is_object() ? answer.value("code", "") : std::string();
}

void ServiceProcess::advanceClock(std::chrono::seconds by) {
  control("POST", "/clock", {{"advanceSeconds", by.count()}});
}

std::vector<test_service::LoggedRequest> ServiceProcess::requests() {
  std::vector<test_service::LoggedRequest> requests;
  const auto entries = control("GET", "/log");
  if (!entries.is_array()) return requests;
  for (const auto& entry : entries) {
    test_service::LoggedRequest request;
    request.method = entry.value("method", "");
    request.path = entry.value("path", "");
    const std::string call = entry.value("call", "");
    // "POST /auth/login": the part after the method is the path under "/api".
    if (request.path.starts_with("/api/")) request.apiPath = call.substr(request.method.size() + 1);
    request.query = entry.value("query", "");
    // Kept in a local variable because items() refers to the object while the loop runs.
    const auto headers = entry.value("headers", nlohmann::json::object());
    for (const auto& [name, value] : headers.items())
      request.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    request.body = entry.value("body", "");
    request.fault = entry.value("fault", "");
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace lumarex::testing
