// What a Save of the profile sends for each mix of edits, measured against
// the account as it is at that moment.
#include "providers/account/edit_profile_form.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace lumarex {
namespace {

// The two photos differ in every field, so a plan carrying the wrong one cannot compare equal.
const PreparedAvatarPhoto kJpeg{"jpeg-bytes", "avatar.jpg", true};
const PreparedAvatarPhoto kHeif{"heif-bytes", "avatar.heic", false};

// One row of the table: the account, the edits made to a form opened on its name, and the plan
// that results. An `expected` of `{}` means there is nothing to send.
struct SaveCase {
  const char* label;
  std::string name;                      // the account's name
  std::optional<std::string> avatarUrl;  // the account's photo
  std::function<void(EditProfileForm&)> edit;
  ProfileSavePlan expected;
};

// Found by googletest through the argument's namespace; a failure then names the row instead of
// dumping the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.label;
}

class SavePlanTest : public ::testing::TestWithParam<SaveCase> {};

// The form is opened with the name alone. The photo address reaches it only through the user given
// to `planSave`, so whether a removal has anything to remove is settled at that point.
TEST_P(SavePlanTest, SendsWhatChanged) {
  const SaveCase& c = GetParam();
  EditProfileForm form(c.name);
  c.edit(form);
  AuthUser user;
  user.name = c.name;
  user.avatarUrl = c.avatarUrl;
  EXPECT_EQ(form.planSave(user), c.expected);
}

const auto noEdit = [](EditProfileForm&) {};

INSTANTIATE_TEST_SUITE_P(
    Edits, SavePlanTest,
    ::testing::Values(
        SaveCase{"nothing", "Ana", "https://x/a.jpg", noEdit, {}},
        SaveCase{"the same name with spaces around it",
                 "Ana",
                 std::nullopt,
                 [](EditProfileForm& f) { f.setNameText(" \t Ana\u00a0 "); },
                 {}},
        SaveCase{"the same name after a vertical tab",
                 "Ana",
                 std::nullopt,
                 [](EditProfileForm& f) { f.setNameText("\vAna\ufeff"); },
                 {}},
        SaveCase{"a new name, trimmed",
                 "Ana",
                 std::nullopt,
                 [](EditProfileForm& f) { f.setNameText("  Ana Lima "); },
                 {.name = "Ana Lima"}},
        SaveCase{"a name for an account that had none",
                 "",
                 std::nullopt,
                 [](EditProfileForm& f) { f.setNameText("Ana"); },
                 {.name = "Ana"}},
        SaveCase{"a photo", "Ana", std::nullopt, [](EditProfileForm& f) { f.choosePhoto(kJpeg); }, {.photo = kJpeg}},
        SaveCase{"a name and a photo",
                 "Ana",
                 std::nullopt,
                 [](EditProfileForm& f) {
                   f.setNameText("Bea");
                   f.choosePhoto(kHeif);
                 },
                 {.name = "Bea", .photo = kHeif}},
        SaveCase{"remove a stored photo",
                 "Ana",
                 "https://x/a.jpg",
                 [](EditProfileForm& f) { f.removePhoto(); },
                 {.removePhoto = true}},
        SaveCase{"remove without a stored photo", "Ana", std::nullopt, [](EditProfileForm& f) { f.removePhoto(); }, {}},
        SaveCase{"remove with an empty address", "Ana", "", [](EditProfileForm& f) { f.removePhoto(); }, {}},
        SaveCase{"choose after remove",
                 "Ana",
                 "https://x/a.jpg",
                 [](EditProfileForm& f) {
                   // The later call wins: choosing a photo takes the removal back, so the plan
                   // holds the photo alone.
                   f.removePhoto();
                   f.choosePhoto(kJpeg);
                 },
                 {.photo = kJpeg}},
        SaveCase{"remove after choose",
                 "Ana",
                 "https://x/a.jpg",
                 [](EditProfileForm& f) {
                   // The other way round, the chosen photo is dropped and the stored one is still
                   // to be removed.
                   f.choosePhoto(kJpeg);
                   f.removePhoto();
                 },
                 {.removePhoto = true}}),
    [](const auto& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so "a photo" becomes "a_photo".
      // They must also be unique: two labels that differ just in punctuation would clash.
      for (const char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(EditProfileFormTest, OffersRemoveForAChosenPhotoOrAStoredOneNotYetRemoved) {
  const std::optional<std::string> stored = "https://x/a.jpg";
  EditProfileForm form("Ana");
  EXPECT_TRUE(form.offersRemove(stored));
  EXPECT_FALSE(form.offersRemove(std::nullopt));
  EXPECT_FALSE(form.offersRemove(std::string()));
  form.removePhoto();
  EXPECT_FALSE(form.offersRemove(stored));
  EXPECT_EQ(form.shownAddress(stored), std::nullopt);
  form.choosePhoto(kJpeg);
  EXPECT_TRUE(form.offersRemove(std::nullopt));
  // Choosing a photo ended the removal, so the stored address is given out again.
  EXPECT_EQ(form.shownAddress(stored), stored);
}

TEST(EditProfileFormTest, ANameOfOnlyWhiteSpaceIsMissing) {
  // The last text is made of multi-byte characters, which a test of single bytes would miss.
  for (const char* text : {"", "   ", "\t\n", "\u00a0\u2003"}) {
    EXPECT_TRUE(EditProfileForm(text).nameMissing()) << text;
  }
  EXPECT_FALSE(EditProfileForm(" a ").nameMissing());
}

}  // namespace
}  // namespace lumarex
