/*
 * Windows tests of the platform backends: registry values in the 32-bit view, the Run autostart
 * entry, the single-instance and uploader locks, the clock offset, the journal folder, atomic
 * replacement and appending of files, and the rights granted to operators. Most tests start from a
 * TempPrefix. ReadText64 looks through the 64-bit view to show that writes made through Registry
 * land under WOW6432Node. UsersMay sums every allow entry for BUILTIN\Users in an object's access
 * list, so a grant split over several entries still counts.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/OperatorRights.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/UploaderLock.h"
#include "support/TempPrefix.h"
#include "text/Gbk.h"

namespace pelvar::platform {
namespace {

namespace fs = std::filesystem;

// A value as the 64-bit view sees it, to prove where our writes land.
std::optional<std::wstring> ReadText64(const wchar_t* path, const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  wchar_t data[256] = {};
  // The size leaves out the last wchar_t: 256 characters are 512 bytes, so 510 are offered, and
  // the zero-filled final element stays a terminator even when the stored string has none.
  DWORD size = sizeof data - sizeof(wchar_t);
  const LSTATUS status =
      ::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  ::RegCloseKey(key);
  // Any failed query gives nullopt, including a value too long for the buffer.
  return status == ERROR_SUCCESS ? std::optional<std::wstring>(data) : std::nullopt;
}

TEST(WindowsRegistry, EveryTypeRoundTripsInTheThirtyTwoBitView) {
  test::TempPrefix prefix;
  Registry& registry = Registry::Machine();
  // Opening for reading without creating finds nothing before the key exists; the next Open, asked
  // to create, makes it.
  EXPECT_EQ(registry.Open("SOFTWARE\\ZIRODU\\DAVIV", RegAccess::kRead, false), nullptr);
  auto key = registry.Open("SOFTWARE\\ZIRODU\\DAVIV", RegAccess::kFull, true);
  ASSERT_NE(key, nullptr);

  const RegValue chinese = RegValue::Text("检测报告 誠 \"q\" \\");
  const RegValue binary{RegType::kBinary, std::string("\0\x01\xFF", 3)};
  // Two strings, the GBK bytes of 甲 and "b", each ending in a zero, followed by the closing zero
  // of the list.
  const RegValue multi{RegType::kMultiSz, text::Utf8ToGbk("甲") + std::string("\0b\0\0", 4)};
  EXPECT_TRUE(key->Set("Dwbh", chinese));
  EXPECT_TRUE(key->Set("ScanTime", RegValue::Number(-2)));
  EXPECT_TRUE(key->Set("Blob", binary));
  EXPECT_TRUE(key->Set("Multi", multi));
  // A value name holding a newline is refused and is not stored.
  EXPECT_FALSE(key->Set("Bad\nName", RegValue::Number(1)));

  // The path is written in lower case and the value is asked for as DWBH, so key and value names
  // must match regardless of case.
  auto reader = registry.Open("software\\zirodu\\daviv", RegAccess::kRead, false);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Query("DWBH"), chinese);
  EXPECT_EQ(reader->Query("ScanTime")->AsNumber(), -2);
  EXPECT_EQ(reader->Query("Blob"), binary);
  EXPECT_EQ(reader->Query("Multi"), multi);
  EXPECT_FALSE(reader->Query("Missing").has_value());
  EXPECT_FALSE(reader->Set("Dwbh", chinese));  // opened for reading
  const auto values = reader->Values();
  // Four values: Dwbh, ScanTime, Blob and Multi; the refused name left no entry, and Blob is still
  // present here.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_NE(
      std::find(values.begin(), values.end(), std::pair<std::string, RegValue>("Dwbh", chinese)),
      values.end());

  // Where a 32-bit installation keeps its settings on 64-bit Windows.
  EXPECT_EQ(ReadText64(L"SOFTWARE\\WOW6432Node\\ZIRODU\\DAVIV", L"Dwbh"), L"检测报告 誠 \"q\" \\");
  EXPECT_TRUE(key->Remove("Blob"));
  // A second Remove of the same name reports false because the value is already gone.
  EXPECT_FALSE(key->Remove("Blob"));
}

TEST(WindowsAutostart, RunValueHoldsThePathWithoutQuotes) {
  test::TempPrefix prefix;
  EXPECT_FALSE(AutostartEntryPresent());
  EXPECT_FALSE(RemoveAutostartEntry());
  ASSERT_TRUE(WriteAutostartEntry("C:\\Program Files\\Pelvar\\pelvar.exe"));
  EXPECT_TRUE(AutostartEntryPresent());
  // The path contains a blank yet is stored without quotes, in the Run key of the 32-bit view.
  EXPECT_EQ(ReadText64(L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
                       L"zqjcPelvarAuto"),
            L"C:\\Program Files\\Pelvar\\pelvar.exe");
  EXPECT_TRUE(RemoveAutostartEntry());
  EXPECT_FALSE(AutostartEntryPresent());
}

TEST(WindowsLocks, OneInstanceAndOneUploaderAcrossThreads) {
  auto instance = SingleInstanceLock::Acquire("PelvarTestInstance");
  ASSERT_NE(instance, nullptr);
  // While the first lock is held, the same name cannot be taken again; once it is released, the
  // name is free.
  EXPECT_EQ(SingleInstanceLock::Acquire("PelvarTestInstance"), nullptr);
  instance.reset();
  EXPECT_NE(SingleInstanceLock::Acquire("PelvarTestInstance"), nullptr);

  EXPECT_FALSE(UploaderLock::UploaderRunning());
  auto uploader = UploaderLock::TryAcquire();
  ASSERT_NE(uploader, nullptr);
  EXPECT_TRUE(UploaderLock::UploaderRunning());
  // A mutex's owner may take it again; the lock is held, not owned.
  std::thread([] { EXPECT_EQ(UploaderLock::TryAcquire(), nullptr); }).join();
  // The thread that holds the lock is refused as well.
  EXPECT_EQ(UploaderLock::TryAcquire(), nullptr);
  uploader.reset();
  EXPECT_FALSE(UploaderLock::UploaderRunning());
}

TEST(WindowsFiles, ClockOffsetJournalBaseAndFilesStayInThePrefix) {
  test::TempPrefix prefix;
  // Under the prefix the clock is moved by an offset, so SetLocalTime changes only what Now
  // reports.
  EXPECT_EQ(HowLocalTimeIsSet(), ClockSetting::kOffset);
  SetLocalTime(text::DateTime{2031, 2, 3, 4, 5, 6, 0});
  EXPECT_EQ(Now().year, 2031);
  EXPECT_EQ(JournalBaseFolder(), (prefix.Path() / "var\\log\\pelvar\\"));

  const fs::path file = prefix.Path() / "settings.txt";
  ASSERT_TRUE(ReplaceFileAtomically(file, "one"));
  ASSERT_TRUE(ReplaceFileAtomically(file, "two"));
  EXPECT_EQ(test::ReadFileBytes(file), "two");
  EXPECT_EQ(fs::directory_iterator(prefix.Path())->path().filename(), fs::path("settings.txt"));

  std::string reason;
  std::FILE* journal = OpenFileForAppending(prefix.Path() / "day.log", reason);
  ASSERT_NE(journal, nullptr) << reason;
  std::fputs("a\r\n", journal);
  std::fclose(journal);
  journal = OpenFileForAppending(prefix.Path() / "day.log", reason);
  // Reopening appends instead of truncating, which gives "a\r\nb\r\n".
  std::fputs("b\r\n", journal);
  std::fclose(journal);
  EXPECT_EQ(test::ReadFileBytes(prefix.Path() / "day.log"), "a\r\nb\r\n");
  // When the parent folder is missing, the call returns null and fills reason.
  EXPECT_EQ(OpenFileForAppending(prefix.Path() / "none" / "day.log", reason), nullptr);
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace pelvar::platform

namespace pelvar::platform {
namespace {

// Whether the object's access list lets BUILTIN\Users do all of wanted, in
// entries carrying the inheritance flags asked for.
bool UsersMay(HANDLE object, SE_OBJECT_TYPE type, DWORD wanted, BYTE inheritance = 0) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  PSID users = nullptr;
  ::ConvertStringSidToSidW(L"S-1-5-32-545", &users);
  DWORD granted = 0;
  // A null access list skips the loop, so the result is false unless wanted is zero.
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (::GetAce(acl, i, &ace) &&
        static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // Every inheritance flag asked for must be set on the entry; with the default 0, every entry
      // counts. Masks are ORed, so one entry with KEY_SET_VALUE and another with KEY_QUERY_VALUE
      // together satisfy both. Deny entries are ignored.
      if (::EqualSid(&allowed->SidStart, users) &&
          (allowed->Header.AceFlags & inheritance) == inheritance)
        granted |= allowed->Mask;
    }
  }
  ::LocalFree(users);
  ::LocalFree(descriptor);
  return (granted & wanted) == wanted;
}

TEST(WindowsOperatorRights, UsersMayChangeTheSettingsKeyAndTheJournalFolderIsMade) {
  test::TempPrefix prefix;
  const wchar_t* const fresh = L"SOFTWARE\\ZIRODU\\RIGHTSTEST";
  const wchar_t* const earlier = L"SOFTWARE\\ZIRODU\\RIGHTSKEPT";
  HKEY key = nullptr;
  // Makes the key of an earlier installation in the 32-bit view, with RemotePort set to 7000, to
  // check that granting rights keeps existing values.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, earlier, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD port = 7000;
  ::RegSetValueExW(key, L"RemotePort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port),
                   sizeof port);
  ::RegCloseKey(key);

  // A first installation makes no settings key (it would read as saved
  // settings without values); an earlier one's keeps its values.
  for (const char* path : {"SOFTWARE\\ZIRODU\\RIGHTSTEST", "SOFTWARE\\ZIRODU\\RIGHTSKEPT"}) {
    const auto rights = GrantOperatorRights(path, false);
    // Each call reports exactly two rights, and every one of them must be granted; detail says why
    // when one is not.
    ASSERT_EQ(rights.size(), 2u);
    for (const OperatorRight& right : rights)
      EXPECT_TRUE(right.granted) << right.what << ": " << right.detail;
  }
  // The fresh path must still have no key after the grant.
  EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, fresh, 0, KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, earlier, 0,
                            READ_CONTROL | KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  // On the kept key, Users may set and query values, and RemotePort still reads 7000.
  EXPECT_TRUE(UsersMay(key, SE_REGISTRY_KEY, KEY_SET_VALUE | KEY_QUERY_VALUE));
  DWORD kept = 0;
  DWORD size = sizeof kept;
  EXPECT_EQ(::RegQueryValueExW(key, L"RemotePort", nullptr, nullptr, reinterpret_cast<BYTE*>(&kept),
                               &size),
            ERROR_SUCCESS);
  EXPECT_EQ(kept, port);
  ::RegCloseKey(key);
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, earlier, KEY_WOW64_32KEY, 0);

  // The grant on the parent, inheritable by the key the first save creates.
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZIRODU", 0,
                            READ_CONTROL | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  // The parent key must carry a container-inheritable grant that includes creating subkeys, so a
  // key made later gets the same rights.
  EXPECT_TRUE(UsersMay(key, SE_REGISTRY_KEY, KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY,
                       CONTAINER_INHERIT_ACE));
  ::RegCloseKey(key);

  // Wine keeps no access list of a file or folder (it answers with one made
  // from the Unix modes), so the folder's grant is seen on Windows only.
  EXPECT_TRUE(fs::is_directory(JournalBaseFolder()));
}

}  // namespace
}  // namespace pelvar::platform
