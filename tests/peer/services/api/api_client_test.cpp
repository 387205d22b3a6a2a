// The service client's wire conventions against the loopback service.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "service/replies.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultBody;
using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::Reply;
using Json = ApiClient::Json;

Reply jsonReply(int status, const std::string& body) {
  return Reply{status, "application/json", body, {}};
}

class ApiClientTest : public ServiceClientTest {};

TEST_F(ApiClientTest, NoContentAnswersTheEmptyObject) {
  service().faults().add(InjectedFault::of(FaultKind::noContent, "POST", "/scripted"));
  const Json answer = runUntilComplete(api().post(scriptedUrl()));
  // An empty object instead of null lets a caller look for "data" without checking first whether
  // there was a body.
  EXPECT_EQ(answer, Json::object());
  EXPECT_FALSE(answer.contains("data"));
}

TEST_F(ApiClientTest, SuccessBodiesThatAreNotObjectsDecodeToTheEmptyObject) {
  // Invalid JSON and valid JSON of another kind, such as [1,2] or null, are treated alike. With a
  // 200 status neither one throws.
  for (const char* body : {"", "   \n", "not json", "[1,2]", "\"text\"", "null"}) {
    script(jsonReply(200, body));
    EXPECT_EQ(runUntilComplete(api().get(scriptedUrl())), Json::object()) << body;
  }
}

TEST_F(ApiClientTest, HtmlErrorPageFailsWithTheFixedText) {
  service().faults().add(InjectedFault::failWith("GET", "/scripted", 500, FaultBody::html));
  const ApiException error = failureOf(api().get(scriptedUrl()));
  // The page is not JSON, so nothing of it reaches the message or the payload; only the status is
  // kept.
  EXPECT_EQ(error.message(), "Request failed.");
  EXPECT_EQ(error.statusCode(), 500);
  EXPECT_TRUE(error.fieldErrors().empty());
  EXPECT_EQ(error.payload(), Json::object());
}

TEST_F(ApiClientTest, FailureAnswers) {
  struct Case {
    const char* name;
    std::string body;
    std::string message;
    // The first element of the first non-empty error list, or else the message. In the first case
    // "zeta" is empty and passed over, so "Alpha is wrong." is chosen.
    std::string primary;
    // Every field keeps its entry, even "zeta" with no texts. Other values become text: 3 gives
    // {"3"} and [1,true,"x"] gives {"1","true","x"}. An "errors" that is not an object gives no
    // fields.
    FieldErrors fields;
  } cases[] = {
      {"first non-empty list in answer order",
       R"({"message":"The given data was invalid.","errors":{"zeta":[],"alpha":["Alpha is wrong."]}})",
       "The given data was invalid.",
       "Alpha is wrong.",
       {{"zeta", {}}, {"alpha", {"Alpha is wrong."}}}},
      {"a single value counts as a one-element list",
       R"({"message":"Invalid.","errors":{"email":"Taken.","n":3}})",
       "Invalid.",
       "Taken.",
       {{"email", {"Taken."}}, {"n", {"3"}}}},
      {"list elements in their text form",
       R"({"message":"Invalid.","errors":{"a":[1,true,"x"]}})",
       "Invalid.",
       "1",
       {{"a", {"1", "true", "x"}}}},
      {"without errors the message",
       R"({"message":"These credentials do not match."})",
       "These credentials do not match.",
       "These credentials do not match.",
       {}},
      {"errors that are not an object", R"({"message":"No.","errors":["a"]})", "No.", "No.", {}},
      {"an empty message counts as absent", R"({"message":""})", "Request failed.", "Request failed.", {}},
      {"a blank message counts as absent", R"({"message":"  \n "})", "Request failed.", "Request failed.", {}},
      {"a message that is not a text", R"({"message":42})", "Request failed.", "Request failed.", {}},
  };
  for (const auto& c : cases) {
    script(jsonReply(422, c.body));
    const ApiException error = failureOf(api().post(scriptedUrl()));
    EXPECT_EQ(error.message(), c.message) << c.name;
    EXPECT_EQ(error.primaryMessage(), c.primary) << c.name;
    // what() carries the primary text, which differs from message() as soon as there is a field
    // error.
    EXPECT_EQ(std::string(error.what()), c.primary) << c.name;
    EXPECT_EQ(error.fieldErrors(), c.fields) << c.name;
    EXPECT_EQ(error.statusCode(), 422) << c.name;
    EXPECT_EQ(error.payload(), Json::parse(c.body)) << c.name;
  }
}

TEST_F(ApiClientTest, EmailUnverifiedRunsTheHookOnceBeforeFailing) {
  int runs = 0;
  bool failedAfterHook = false;
  api().setOnEmailUnverified([&]() -> Task<void> {
    ++runs;
    co_return;
  });
  script(jsonReply(403, R"({"message":"Verify your e-mail address.","code":"email_unverified"})"));
  // The lambda has a name so that it outlives the coroutine, which reaches its captures through
  // it.
  auto call = [&]() -> Task<void> {
    try {
      co_await api().get(scriptedUrl(), "some-token-value");
    } catch (const ApiException& error) {
      // Checked inside the catch block because the order counts: the hook must have finished by
      // the time the caller sees the failure.
      failedAfterHook = runs == 1 && error.statusCode() == 403;
    }
  };
  runUntilComplete(call());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(failedAfterHook);

  // Another 403 does not run it.
  script(jsonReply(403, R"({"message":"Forbidden.","code":"forbidden"})"));
  // The "code" in the body decides, not the status, so the count stays at 1.
  failureOf(api().get(scriptedUrl()));
  EXPECT_EQ(runs, 1);
}

TEST_F(ApiClientTest, AFailingHookEndsTheCallWithItsFailure) {
  api().setOnEmailUnverified([]() -> Task<void> {
    throw std::logic_error("hook failed");
    // Never reached, but it makes the lambda a coroutine. The exception then comes out of the task
    // when it is awaited, not out of the call that creates it.
    co_return;
  });
  script(jsonReply(403, R"({"code":"email_unverified"})"));
  // The hook's exception replaces the ApiException for the 403. The call carries no token, and the
  // hook runs all the same.
  EXPECT_THROW(runUntilComplete(api().get(scriptedUrl())), std::logic_error);
}

// A screen's own client goes while its answer waits for the loop: the call
// ends with the failure and leaves the destroyed client alone (the sanitizer
// build sees any touch).
TEST_F(ApiClientTest, AClientDestroyedWhileItsAnswerWaitsIsNotTouched) {
  // Uses its own pair of clients, not the fixture's, so that the test can destroy them in the
  // middle of a call.
  auto http = std::make_unique<HttpClient>(endpointOf(service(), service().caFile()));
  auto own = std::make_unique<ApiClient>(*http);
  int runs = 0;
  own->setOnEmailUnverified([&runs]() -> Task<void> {
    ++runs;
    co_return;
  });
  script(jsonReply(403, R"({"code":"email_unverified"})"));
  std::optional<int> failedWith;
  bool done = false;
  // Everything is passed as a parameter and nothing captured: the lambda is a temporary that dies
  // with this statement, while the coroutine goes on. The references point to the locals of the
  // test, and the URL is moved into the coroutine.
  spawn([](ApiClient& client, std::string url, std::optional<int>& status, bool& finished) -> Task<void> {
    try {
      co_await client.get(std::move(url));
    } catch (const ApiException& error) {
      status = error.statusCode();
    }
    finished = true;
  }(*own, scriptedUrl(), failedWith, done));
  // Answered and handed to the loop, which has not run yet.
  while (service().log().count("GET /scripted") == 0 || http->runningCount() != 0) std::this_thread::yield();
  // The waiting above only yields and never runs the loop, so the call cannot have ended. Were it
  // done already, destroying the client now would show nothing.
  ASSERT_FALSE(done);
  // The ApiClient was built on a reference to the HttpClient, so it goes first.
  own.reset();
  http.reset();
  while (!done) iterateCurrentContext(true);
  // The status still arrives, but the hook went with its client and does not run, although the
  // code is email_unverified.
  EXPECT_EQ(failedWith, 403);
  EXPECT_EQ(runs, 0);
}

TEST_F(ApiClientTest, HeadersAndBodiesOfEachCall) {
  script(jsonReply(200, R"({"data":{}})"));
  runUntilComplete(api().get(scriptedUrl()));
  runUntilComplete(api().get(scriptedUrl(), "tok-get-123456"));
  runUntilComplete(api().post(scriptedUrl()));
  // "b" is set before "a" on purpose: the logged bodies must keep the insertion order, and sorted
  // keys would show as {"a":2,"b":1}.
  Json body = Json::object();
  body["b"] = 1;
  body["a"] = 2;
  runUntilComplete(api().put(scriptedUrl(), body, "tok-put-123456"));
  runUntilComplete(api().patch(scriptedUrl(), body, "tok-patch-123456"));
  runUntilComplete(api().del(scriptedUrl(), "tok-del-123456"));
  // The optional last argument gives a DELETE a body; the call before it sends none.
  runUntilComplete(api().del(scriptedUrl(), "tok-del-123456", body));

  const auto log = service().log().entries();
  // One entry per call in the order made, so the indexes below follow the calls above.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_FALSE(log[0].hasHeader("Authorization"));
  EXPECT_EQ(log[0].body, "");
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer tok-get-123456");
  EXPECT_EQ(log[2].method, "POST");
  // A POST without a body sends "{}", while a GET or DELETE without one sends nothing at all.
  EXPECT_EQ(log[2].body, "{}");
  EXPECT_EQ(log[3].method, "PUT");
  EXPECT_EQ(log[3].body, R"({"b":1,"a":2})");
  EXPECT_EQ(log[4].method, "PATCH");
  EXPECT_EQ(log[4].body, R"({"b":1,"a":2})");
  EXPECT_EQ(log[5].method, "DELETE");
  EXPECT_EQ(log[5].body, "");
  EXPECT_EQ(log[6].body, R"({"b":1,"a":2})");
  // An Expect header could hold the body back until the server gives an interim answer.
  for (const auto& request : log) EXPECT_FALSE(request.hasHeader("Expect")) << request.method;
}

TEST_F(ApiClientTest, MultipartSendsOneFilePart) {
  const std::string token =
      service().state().createSignedInAccount(test_service::SeededAccount{.email = "photo@example.org"});
  // The explicit length carries the data past its zero byte, where a plain C string would end.
  const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 14);
  runUntilComplete(api().postMultipart(api().uri("/auth/me/avatar"), bytes, "me.png", token));
  const auto log = service().log().entries();
  // The account was created in the service's state without a request, so the upload is the only
  // entry.
  ASSERT_EQ(log.size(), 1u);
  const auto contentType = log[0].header("Content-Type").value_or("");
  // Only the start is compared, since the boundary that follows is the client's choice.
  EXPECT_TRUE(contentType.starts_with("multipart/form-data; boundary=")) << contentType;
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
  EXPECT_FALSE(log[0].hasHeader("Expect"));
  // The service keeps the one "photo" part it was sent, byte for byte.
  const auto avatar = service().state().with(
      [](test_service::ServiceData& data) { return data.accountByEmail("photo@example.org")->avatar; });
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->bytes, bytes);
  EXPECT_EQ(avatar->fileName, "me.png");
}

TEST_F(ApiClientTest, IdsInShareBuildersStayOneSegmentOrAreRefused) {
  // An id must not change the shape of the path. "/", "?" and "#" are percent-encoded, and so is
  // "%" itself: "%2F" becomes "%252F" and cannot be decoded into a slash. "." and ".." would be
  // resolved as path steps, and an empty id would leave no segment, so these three are refused.
  struct Case {
    const char* id;
    const char* rawPath;  // empty: refused before sending
  } cases[] = {
      {"a/b", "/api/shares/albums/a%2Fb"},
      {"?x", "/api/shares/albums/%3Fx"},
      {"#", "/api/shares/albums/%23"},
      {"%2F", "/api/shares/albums/%252F"},
      {"..", ""},
      {".", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    service().log().clear();
    if (*c.rawPath == '\0') {
      EXPECT_THROW(Api::shareAlbumAccess(c.id), InvalidPathId) << c.id;
      // The first id is valid, so the exception has to come from the second one.
      EXPECT_THROW(Api::shareAlbumInvitationRevoke("1", c.id), InvalidPathId) << c.id;
      continue;
    }
    // The call is expected to fail; what counts is the path that was logged.
    failureOf(api().get(api().uri(Api::shareAlbumAccess(c.id)), "tok-share-123456"));
    const auto log = service().log().entries();
    ASSERT_EQ(log.size(), 1u) << c.id;
    EXPECT_EQ(log[0].rawPath, c.rawPath) << c.id;
    // For "?x" this shows that the question mark did not start a query.
    EXPECT_TRUE(log[0].query.empty()) << c.id;
  }
}

// A long text of the service reaches no screen whole: the message and each
// field error end after their first characters in "…".
TEST_F(ApiClientTest, LongServiceTextsAreCut) {
  const std::string word(64 * 1024, 'M');
  // The ellipsis comes on top of the limit, so a cut text is one character longer than it.
  const std::string cut = std::string(ApiClient::kMaxServiceTextCharacters, 'M') + "…";
  const std::string umlauts = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "Ü";
    return text;
  }();
  std::string umlautsCut;
  // The limit counts characters, not bytes. "Ü" takes two bytes in UTF-8, so a cut by bytes would
  // keep half as many, and could split one in two.
  for (std::size_t i = 0; i < ApiClient::kMaxServiceTextCharacters; ++i) umlautsCut += "Ü";
  umlautsCut += "…";
  Json longList = Json::array();
  // Gives [["MMM…"]], a list whose one element is itself a list. That element is shown as its JSON
  // text, so the opening [" takes two characters of the limit, hence the "- 2" in the expected
  // value.
  longList.push_back(Json::array({word}));
  struct Case {
    const char* label;
    Json body;
    std::string message;
    FieldErrors fields;
  } cases[] = {
      {"a message of one long word", {{"message", word}}, cut, {}},
      {"two-byte characters stay whole", {{"message", umlauts}}, umlautsCut, {}},
      {"a field error in a list",
       {{"message", "Invalid."}, {"errors", {{"email", {word, "Short."}}}}},
       "Invalid.",
       {{"email", {cut, "Short."}}}},
      {"a field error as a single text",
       {{"message", "Invalid."}, {"errors", {{"name", word}}}},
       "Invalid.",
       {{"name", {cut}}}},
      {"a field error that is not a text",
       {{"message", "Invalid."}, {"errors", {{"x", longList}}}},
       "Invalid.",
       {{"x", {"[\"" + std::string(ApiClient::kMaxServiceTextCharacters - 2, 'M') + "…"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    script(jsonReply(422, c.body.dump()));
    const ApiException error = failureOf(api().post(scriptedUrl()));
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.fieldErrors(), c.fields);
    EXPECT_EQ(error.statusCode(), 422);
  }
}

// A failure answer of many megabytes is not read to its end, nor decoded:
// the call fails with its status and the fixed text.
TEST_F(ApiClientTest, AFailureAnswerOfManyMegabytesFailsWithItsStatus) {
  // The sizes are 3 MiB and 30 MiB.
  for (const std::size_t size : {std::size_t{3} << 20, std::size_t{30} << 20}) {
    SCOPED_TRACE(size);
    // The body is valid JSON with a message, so the fixed text below shows that it was not
    // decoded; a shorter answer would have shown its own message.
    script(jsonReply(422, Json{{"message", std::string(size, 'M')}}.dump()));
    const ApiException error = failureOf(api().post(scriptedUrl()));
    EXPECT_EQ(error.message(), "Request failed.");
    EXPECT_EQ(error.primaryMessage(), "Request failed.");
    EXPECT_EQ(error.statusCode(), 422);
    EXPECT_EQ(error.payload(), Json::object());
  }
  // A success answer of that size is still read.
  const Json large = {{"data", {{"text", std::string(std::size_t{3} << 20, 'x')}}}};
  // The 3 MiB that are too much for a failure are accepted with a 200 and must come back complete.
  script(jsonReply(200, large.dump()));
  EXPECT_EQ(runUntilComplete(api().get(scriptedUrl())), large);
}

TEST_F(ApiClientTest, TooLargeAnswerFailsAsRequestFailed) {
  // One byte over the limit of the HTTP client.
  script(jsonReply(200, std::string(HttpClient::kMaxAnswerBytes + 1, ' ')));
  const ApiException error = failureOf(api().get(scriptedUrl()));
  EXPECT_EQ(error.message(), "Request failed.");
  // The service sent 200, but the failure has no status: the answer was given up as a whole,
  // unlike the large 422 answers above, which keep theirs.
  EXPECT_FALSE(error.statusCode());
}

}  // namespace
}  // namespace lumarex::testing
