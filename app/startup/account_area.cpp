#include "startup/account_area.hpp"

#include "startup/composition_root.hpp"

namespace lumarex {

void buildAccountClients(CompositionRoot& root) {
  AccountArea& area = root.account;
  area.endpoint.emplace(ServiceEndpoint::fromBuild());
  area.http = std::make_unique<HttpClient>(*area.endpoint);
  area.api = std::make_unique<ApiClient>(*area.http);
  area.makeOwnApiClient = [endpoint = *area.endpoint] { return std::make_unique<OwnedApiClient>(endpoint); };
  area.services.emplace(AccountServices{.api = *area.api, .makeOwnApiClient = area.makeOwnApiClient});
}

}  // namespace lumarex
