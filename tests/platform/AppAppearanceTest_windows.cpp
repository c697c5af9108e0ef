/*
 * Checks the dark-theme answer against the light-theme setting in the real registry of the user
 * running the test: 0 is dark, 1 or no value is light, and an override beats the setting until it
 * is cleared. A holder reads the setting before the first write and puts it back in its
 * destructor, so it has to be created before anything is changed.
 */
#include "platform/AppAppearance.h"

#include <gtest/gtest.h>

#include <optional>

#include <windows.h>

namespace
{
const wchar_t* const personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

/** The user's "AppsUseLightTheme" value, put back as it was when the test ends. */
class AppsThemeValue
{
public:
    AppsThemeValue()
    {
        DWORD value = 0, size = sizeof (value);
        if (::RegGetValueW (HKEY_CURRENT_USER,
                            personalizeKey,
                            L"AppsUseLightTheme",
                            RRF_RT_REG_DWORD,
                            nullptr,
                            &value,
                            &size)
            == ERROR_SUCCESS)
        {
            // Stays false when the read fails, as it does for an absent value; the destructor then
            // deletes what the test wrote.
            hadValue = true;
            savedValue = value;
        }
    }

    ~AppsThemeValue()
    {
        if (hadValue)
            set (savedValue);
        else
            remove();
    }

    void set (DWORD value)
    {
        // A failed ASSERT returns from this function only; the test that called it runs on.
        ASSERT_EQ (
            ::RegSetKeyValueW (
                HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof (value)),
            ERROR_SUCCESS);
    }

    void remove() { ::RegDeleteKeyValueW (HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme"); }

private:
    bool hadValue = false;
    DWORD savedValue = 0;
};
} // namespace

TEST (AppAppearance, FollowsTheUsersAppsThemeValueAndIsLightWithoutIt)
{
    AppsThemeValue value;

    value.set (0);
    EXPECT_TRUE (orvantide::platform::appsUseDarkTheme());
    value.set (1);
    EXPECT_FALSE (orvantide::platform::appsUseDarkTheme());
    value.remove();
    EXPECT_FALSE (orvantide::platform::appsUseDarkTheme());

    value.set (0);
    orvantide::platform::overrideAppAppearance (false);
    EXPECT_FALSE (orvantide::platform::appsUseDarkTheme()) << "the override comes first";
    // The override outlives the call that sets it, so it is cleared here before later checks read
    // the setting.
    orvantide::platform::overrideAppAppearance (std::nullopt);
    EXPECT_TRUE (orvantide::platform::appsUseDarkTheme());
}
