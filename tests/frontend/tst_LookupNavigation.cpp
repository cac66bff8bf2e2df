#include "frontend/LookupNavigation.h"

#include <gtest/gtest.h>

using namespace quelvo::frontend;

namespace {

constexpr char16_t kLookup[] = u"http://127.0.0.1:41234/ext/file_ext.php?ext[]=mp3&ext[]=AVI";

}  // namespace

TEST(LookupNavigation, shouldReadTheOriginsOfWebAddressesOnly)
{
    EXPECT_EQ(OriginOf(u"HTTP://Lookup.Example/x"), (TOrigin{u"http", u"lookup.example", 80}));
    EXPECT_EQ(OriginOf(u"https://lookup.example"), (TOrigin{u"https", u"lookup.example", 443}));
    EXPECT_EQ(OriginOf(u"http://127.0.0.1:8080?q"), (TOrigin{u"http", u"127.0.0.1", 8080}));
    EXPECT_EQ(OriginOf(u"http://[::1]:8080/"), (TOrigin{u"http", u"[::1]", 8080}));
    EXPECT_EQ(OriginOf(u"http://[::1]/"), (TOrigin{u"http", u"[::1]", 80}));
    for (std::u16string_view refused : {
             u"", u"127.0.0.1:8080/ext", u"ftp://lookup.example/", u"file:///etc/passwd", u"mailto:a@example.org",
             u"javascript:alert(1)", u"data:text/html,x", u"about:blank",
             u"http://127.0.0.1:41234@evil.example/",  // a user name that looks like the host
             u"http://evil.example\\@127.0.0.1:41234/", u"http://127.0.0.1%2eevil.example/", u"http:///x",
             u"http://:80/", u"http://host:99999/", u"http://host:8o/", u"http://[::1/", u"http://[::1]x/",
             u"http://ho st/"}) {
        EXPECT_EQ(OriginOf(refused), std::nullopt) << std::string(refused.begin(), refused.end());
    }
}

TEST(LookupNavigation, shouldShowTheLookupAddressAndNothingElseInTheViewsPage)
{
    // As the engine may hand the same address back: escaped brackets, host
    // case, the default port, a fragment.
    for (std::u16string_view same : {
             kLookup, u"http://127.0.0.1:41234/ext/file_ext.php?ext%5B%5D=mp3&ext%5b%5d=AVI",
             u"HTTP://127.0.0.1:41234/ext/file_ext.php?ext[]=mp3&ext[]=AVI#top"}) {
        EXPECT_TRUE(EmbeddedViewMayLoad(kLookup, same, TLoadKind::Page)) << std::string(same.begin(), same.end());
    }
    EXPECT_TRUE(EmbeddedViewMayLoad(u"http://lookup.example/ext/x?a", u"http://lookup.example:80/ext/x?a",
                                    TLoadKind::Page));
    EXPECT_TRUE(IsSameDocument(u"http://h", u"http://h/"));

    for (std::u16string_view other : {
             u"http://127.0.0.1:41234/ext/file_ext.php?ext[]=mp3",          // another query
             u"http://127.0.0.1:41234/ext/file_ext.php?ext[]=mp3&ext[]=avi",  // letter case of the query
             u"http://127.0.0.1:41234/",                                      // the service's index
             u"http://127.0.0.1:41235/ext/file_ext.php?ext[]=mp3&ext[]=AVI",  // another port
             u"https://127.0.0.1:41234/ext/file_ext.php?ext[]=mp3&ext[]=AVI",  // another scheme
             u"http://localhost:41234/ext/file_ext.php?ext[]=mp3&ext[]=AVI",  // another host name
             u"https://www.videolan.org/vlc/", u"file:///etc/shadow", u"javascript:location='http://evil.example/'"}) {
        EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, other, TLoadKind::Page)) << std::string(other.begin(), other.end());
    }
}

TEST(LookupNavigation, shouldKeepRedirectsFramesAndResourcesWithinTheLookupOrigin)
{
    for (TLoadKind kind : {TLoadKind::Redirect, TLoadKind::Frame, TLoadKind::Resource}) {
        EXPECT_TRUE(EmbeddedViewMayLoad(kLookup, u"http://127.0.0.1:41234/style.css", kind));
        EXPECT_TRUE(EmbeddedViewMayLoad(kLookup, u"http://127.0.0.1:41234/", kind));
        EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, u"http://127.0.0.1:41235/style.css", kind));
        EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, u"https://127.0.0.1:41234/style.css", kind));
        EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, u"http://127.0.0.2:41234/style.css", kind));
        EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, u"data:image/png;base64,AAAA", kind));
        // Nothing loads when the lookup address itself has no origin.
        EXPECT_FALSE(EmbeddedViewMayLoad(u"file:///tmp/x.html", u"file:///tmp/x.html", kind));
    }
    EXPECT_FALSE(EmbeddedViewMayLoad(u"file:///tmp/x.html", u"file:///tmp/x.html", TLoadKind::Page));
    // A page never gets a window of its own, not even for itself.
    EXPECT_FALSE(EmbeddedViewMayLoad(kLookup, kLookup, TLoadKind::NewWindow));
}

TEST(LookupNavigation, shouldHandTheDesktopOnlyWhatTheUserWouldSee)
{
    EXPECT_TRUE(HandsRefusedLoadToDesktop(TLoadKind::Page));
    EXPECT_TRUE(HandsRefusedLoadToDesktop(TLoadKind::Redirect));
    EXPECT_TRUE(HandsRefusedLoadToDesktop(TLoadKind::NewWindow));
    EXPECT_FALSE(HandsRefusedLoadToDesktop(TLoadKind::Frame));
    EXPECT_FALSE(HandsRefusedLoadToDesktop(TLoadKind::Resource));
}
