#pragma once

#include <string>

#include "service/replies.hpp"
#include "service/router.hpp"
#include "service/service_state.hpp"

// The account area's answers and checks, shared by its route files.
namespace lumarex::test_service {

class TestService;

Json userJson(const Account& account, const std::string& origin);
Json twoFactorStatusJson(const Account& account);
Json emailChangeJson(const Account& account, const ServiceData& data);
Json deletionJson(const Account& account, const ServiceData& data);

// A new session, or a 2-step challenge when the account has 2-step on.
Reply signInReply(RouteRequest& call, const Account& account, const std::string& deviceName);
Json sessionJson(RouteRequest& call, const Account& account, const std::string& deviceName);

std::string trimmed(const std::string& text);
bool looksLikeEmail(const std::string& email);
// At least 10 Unicode code points.
bool longEnoughPassword(const std::string& password);
// The path of the profile photo of an account, outside "/api".
std::string avatarPath(const Account& account);

void registerAuthRoutes(TestService& service);
void registerTwoFactorRoutes(TestService& service);
void registerAccountSettingsRoutes(TestService& service);

}  // namespace lumarex::test_service
