/*
 * Assembles the in-app help as plain data, in one pass and with no state kept between calls.
 * buildHelpSections asks `texts` for each title, summary and body, braces them into title and body
 * pairs, and passes each group through the local helper, which turns it into a HelpSection. What
 * comes out is a vector of self-contained values that filterHelpSections can narrow for a search.
 * Structure lives here and wording lives in the localisations, so a new question needs both a pair
 * in this list and its texts there.
 */
#include "l10n/app_localizations.hpp"
#include "models/help/help_section.hpp"

namespace lumarex {

namespace {

// Makes one section from its parts. An inner pair such as {helpTrashRestoreTitle(),
// helpTrashRestoreBody()} becomes a HelpEntry by aggregate initialisation: the first text is the
// title, the second the body. Both end up as std::string, and so do the section's title and
// summary, so a swapped pair would still compile and put the answer where the question belongs.
// Title, summary and entries are taken by value so that the temporaries made by the caller can be
// moved on from here.
HelpSection section(const char* id, HelpIcon icon, std::string title, std::string summary,
                    std::vector<HelpEntry> entries) {
  // The designators have to follow the order in which HelpSection declares its fields, as C++
  // rejects any other order. A field added to the struct but not named here would get its default
  // without an error. The moves hand over the buffers of the parameters, so this step copies no
  // title, summary or entry. `id` arrives as a bare pointer from which a std::string is made, so
  // it must point to null-terminated text and must not be null.
  return HelpSection{
      .id = id, .icon = icon, .title = std::move(title), .summary = std::move(summary), .entries = std::move(entries)};
}

}  // namespace

// The result owns its strings and holds no reference to `texts`, so it may outlive that object,
// but it also keeps the wording it was built with: after a change of language it has to be built
// again. The ids are literals and do not pass through the localisations, which keeps them equal
// from one language to the next. HelpSection::filtered copies the id and the icon along, so a
// section can still be recognised by its id after a search has removed some of its entries.
std::vector<HelpSection> buildHelpSections(const AppLocalizations& texts) {
  // The order written here is the order of the result, and filterHelpSections keeps it. A braced
  // list offers its elements to the vector as constants, so each section is copied into it, texts
  // included; a caller that needs the help often does better to keep the vector. A new section
  // needs an id that no other uses. It also needs entries: without them it could be found only by
  // a blank query or through its title or summary.
  return {
      section("start", HelpIcon::start, texts.helpSectionStartTitle(), texts.helpSectionStartSummary(),
              {
                  {texts.helpStartFoldersTitle(), texts.helpStartFoldersBody()},
                  {texts.helpStartFolderTitle(), texts.helpStartFolderBody()},
                  {texts.helpStartExistingTitle(), texts.helpStartExistingBody()},
                  {texts.helpStartAccountTitle(), texts.helpStartAccountBody()},
              }),
      section("albums", HelpIcon::albums, texts.albumsTitle(), texts.helpSectionAlbumsSummary(),
              {
                  {texts.helpAlbumsCreateTitle(), texts.helpAlbumsCreateBody()},
                  {texts.helpAlbumsAddTitle(), texts.helpAlbumsAddBody()},
                  {texts.helpAlbumsOrderTitle(), texts.helpAlbumsOrderBody()},
                  {texts.helpAlbumsCoverTitle(), texts.helpAlbumsCoverBody()},
                  {texts.helpAlbumsHideTitle(), texts.helpAlbumsHideBody()},
                  {texts.helpAlbumsManageTitle(), texts.helpAlbumsManageBody()},
              }),
      section("browsing", HelpIcon::browsing, texts.helpSectionBrowsingTitle(), texts.helpSectionBrowsingSummary(),
              {
                  {texts.helpBrowsingLayoutTitle(), texts.helpBrowsingLayoutBody()},
                  {texts.helpBrowsingSortTitle(), texts.helpBrowsingSortBody()},
                  {texts.helpBrowsingShortcutsTitle(), texts.helpBrowsingShortcutsBody()},
                  {texts.mediaTagsMenuLabel(), texts.helpBrowsingTagsBody()},
                  {texts.helpBrowsingCaptionsTitle(), texts.helpBrowsingCaptionsBody()},
              }),
      section("viewing", HelpIcon::viewing, texts.helpSectionViewingTitle(), texts.helpSectionViewingSummary(),
              {
                  {texts.helpViewingOpenTitle(), texts.helpViewingOpenBody()},
                  {texts.helpViewingControlsTitle(), texts.helpViewingControlsBody()},
                  {texts.helpViewingInfoTitle(), texts.helpViewingInfoBody()},
                  {texts.searchFilterVideosLabel(), texts.helpViewingVideoBody()},
                  {texts.helpViewingFormatsTitle(), texts.helpViewingFormatsBody()},
                  {texts.helpViewingBookTitle(), texts.helpViewingBookBody()},
              }),
      section("editing", HelpIcon::editing, texts.helpSectionEditingTitle(), texts.helpSectionEditingSummary(),
              {
                  {texts.helpEditingCropTitle(), texts.helpEditingCropBody()},
                  {texts.helpEditingRotateTitle(), texts.helpEditingRotateBody()},
                  {texts.helpEditingResizeTitle(), texts.helpEditingResizeBody()},
                  {texts.helpEditingNewFileTitle(), texts.helpEditingNewFileBody()},
                  {texts.helpEditingExternalTitle(), texts.helpEditingExternalBody()},
              }),
      section("organising", HelpIcon::organising, texts.helpSectionOrganisingTitle(),
              texts.helpSectionOrganisingSummary(),
              {
                  {texts.helpOrganisingSelectTitle(), texts.helpOrganisingSelectBody()},
                  {texts.helpOrganisingMoveTitle(), texts.helpOrganisingMoveBody()},
                  {texts.helpOrganisingFavouriteTitle(), texts.helpOrganisingFavouriteBody()},
                  {texts.helpOrganisingDeleteTitle(), texts.helpOrganisingDeleteBody()},
              }),
      section("trash", HelpIcon::trash, texts.helpSectionTrashTitle(), texts.helpSectionTrashSummary(),
              {
                  {texts.helpTrashWhatTitle(), texts.helpTrashWhatBody()},
                  {texts.helpTrashRestoreTitle(), texts.helpTrashRestoreBody()},
                  {texts.helpTrashEmptyTitle(), texts.helpTrashEmptyBody()},
                  {texts.helpTrashDevicesTitle(), texts.helpTrashDevicesBody()},
              }),
      section("finding", HelpIcon::finding, texts.helpSectionFindingTitle(), texts.helpSectionFindingSummary(),
              {
                  {texts.occasionsTitle(), texts.helpFindingTripsBody()},
                  {texts.searchTitle(), texts.helpFindingSearchBody()},
                  {texts.helpFindingPlacesTitle(), texts.helpFindingPlacesBody()},
                  {texts.onThisDayTitle(), texts.helpFindingOnThisDayBody()},
                  {texts.mapTitle(), texts.helpFindingMapBody()},
                  {texts.duplicatesTitle(), texts.helpFindingDuplicatesBody()},
              }),
      section("camera", HelpIcon::camera, texts.helpSectionCameraTitle(), texts.helpSectionCameraSummary(),
              {
                  {texts.helpCameraImportTitle(), texts.helpCameraImportBody()},
                  {texts.helpCameraAlbumTitle(), texts.helpCameraAlbumBody()},
                  {texts.helpCameraHistoryTitle(), texts.helpCameraHistoryBody()},
              }),
      section("account", HelpIcon::account, texts.helpSectionAccountTitle(), texts.helpSectionAccountSummary(),
              {
                  {texts.helpAccountCreateTitle(), texts.helpAccountCreateBody()},
                  // No sign-in with another provider's account exists on this platform.
                  {texts.helpAccountProfileTitle(), texts.helpAccountProfileBody()},
                  {texts.helpAccountTwoStepTitle(), texts.helpAccountTwoStepBody()},
                  {texts.devicesAction(), texts.helpAccountDevicesBody()},
                  {texts.helpAccountDeleteTitle(), texts.helpAccountDeleteBody()},
              }),
      section("sync", HelpIcon::sync, texts.helpSectionSyncTitle(), texts.helpSectionSyncSummary(),
              {
                  {texts.helpSyncWhatTitle(), texts.helpSyncWhatBody()},
                  {texts.helpSyncNetworkTitle(), texts.helpSyncNetworkBody()},
                  {texts.helpSyncIntensityTitle(), texts.helpSyncIntensityBody()},
                  {texts.helpSyncPinnedTitle(), texts.helpSyncPinnedBody()},
                  {texts.helpSyncIndicatorTitle(), texts.helpSyncIndicatorBody()},
                  {texts.helpSyncWebTitle(), texts.helpSyncWebBody()},
              }),
      section("sharing", HelpIcon::sharing, texts.helpSectionSharingTitle(), texts.helpSectionSharingSummary(),
              {
                  {texts.helpSharingAlbumTitle(), texts.helpSharingAlbumBody()},
                  {texts.helpSharingRolesTitle(), texts.helpSharingRolesBody()},
                  {texts.helpSharingInvitationsTitle(), texts.helpSharingInvitationsBody()},
                  {texts.helpSharingLinkTitle(), texts.helpSharingLinkBody()},
                  {texts.helpSharingStopTitle(), texts.helpSharingStopBody()},
                  {texts.helpSharingNotificationsTitle(), texts.helpSharingNotificationsBody()},
                  {texts.helpSharingNeedsTitle(), texts.helpSharingNeedsBody()},
              }),
      section("privacy", HelpIcon::privacy, texts.helpSectionPrivacyTitle(), texts.helpSectionPrivacySummary(),
              {
                  {texts.helpPrivacyLeavesTitle(), texts.helpPrivacyLeavesBody()},
                  {texts.helpPrivacyAdsTitle(), texts.helpPrivacyAdsBody()},
                  {texts.helpPrivacyLooksTitle(), texts.helpPrivacyLooksBody()},
                  {texts.helpPrivacyExportTitle(), texts.helpPrivacyExportBody()},
              }),
      section("credits", HelpIcon::credits, texts.helpSectionCreditsTitle(), texts.helpSectionCreditsSummary(),
              {
                  {texts.helpCreditsPlacesTitle(), texts.helpCreditsPlacesBody()},
                  {texts.helpCreditsWhyTitle(), texts.helpCreditsWhyBody()},
                  {texts.helpCreditsMapTitle(), texts.helpCreditsMapBody()},
              }),
  };
}

}  // namespace lumarex
