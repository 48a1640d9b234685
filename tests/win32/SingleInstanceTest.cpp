// One program per session: the named mutex taken once, and a later start's request handed to the
// main window by its class, which takes only a show request from a process of its own user.
#include "SingleInstance.h"
#include "WindowIds.h"

#include <gtest/gtest.h>

#include <string>

namespace varzelun::win32 {
namespace {

// A process-unique name, so that runs of the suite side by side do not meet.
std::wstring uniqueName(const wchar_t* what) {
    return L"Local\\Varzelun.Test." + std::wstring(what) + L"." + std::to_wstring(::GetCurrentProcessId());
}

TEST(SingleInstanceTest, TheFirstClaimWinsUntilItEnds) {
    const std::wstring name = uniqueName(L"Claim");
    {
        SingleInstance first(name);
        EXPECT_TRUE(first.claim());
        SingleInstance second(name);
        EXPECT_FALSE(second.claim());
    }
    SingleInstance later(name);
    EXPECT_TRUE(later.claim());
}

TEST(SingleInstanceTest, TheSessionNameNamesTheUser) {
    const std::wstring name = SingleInstance::sessionName();
    ASSERT_EQ(name.rfind(L"Local\\Varzelun.", 0), 0u);
    const std::wstring user = name.substr(std::wstring(L"Local\\Varzelun.").size());
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(user.find(L'\\'), std::wstring::npos);
}

// A stand-in for the running program's main window: it counts the requests it took.
int g_taken = 0;

LRESULT CALLBACK receiver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        if (!acceptRequest(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam)))
            return FALSE;
        ++g_taken;
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(SingleInstanceTest, ALaterStartHandsItsRequestToTheRunningWindow) {
    const wchar_t* windowClass = L"Varzelun.Test.Receiver";
    WNDCLASSW receiverClass{};
    receiverClass.lpfnWndProc = &receiver;
    receiverClass.hInstance = ::GetModuleHandleW(nullptr);
    receiverClass.lpszClassName = windowClass;
    ASSERT_NE(::RegisterClassW(&receiverClass), 0);
    HWND running = ::CreateWindowExW(0, windowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (running == nullptr) {
        ::UnregisterClassW(windowClass, ::GetModuleHandleW(nullptr));
        // Wine makes top-level windows only on a display.
        GTEST_SKIP() << "no top-level window can be made here (no display?)";
    }

    g_taken = 0;
    const SingleInstance later(uniqueName(L"HandOver"));
    EXPECT_TRUE(later.handOver(windowClass));
    EXPECT_EQ(g_taken, 1);

    ::DestroyWindow(running);
    ::UnregisterClassW(windowClass, ::GetModuleHandleW(nullptr));
}

struct RequestCase {
    const char* name;
    ULONG_PTR tag;
    DWORD size;
    bool withSender;
    bool accepted;
};

class AcceptRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AcceptRequestTest, TakesOnlyAShowRequestWithItsSender) {
    HWND sender = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(sender, nullptr);
    char payload[4] = {};
    const COPYDATASTRUCT data{GetParam().tag, GetParam().size, GetParam().size != 0 ? payload : nullptr};
    EXPECT_EQ(acceptRequest(GetParam().withSender ? sender : nullptr, &data), GetParam().accepted);
    ::DestroyWindow(sender);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AcceptRequestTest, ::testing::Values(
    RequestCase{"Show",           ShowRequest,     0, true,  true},
    RequestCase{"OtherTag",       ShowRequest + 1, 0, true,  false},
    RequestCase{"WithData",       ShowRequest,     4, true,  false},
    RequestCase{"WithoutSender",  ShowRequest,     0, false, false}),
    [](const ::testing::TestParamInfo<RequestCase>& param) { return std::string(param.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::win32
