/*
 * A settings dialog: the constructor creates it from the IDD_SETTINGS resource with a State
 * attached, and ShowModal shows it over an owner and runs a local message loop until State::closed
 * is set. DialogProc finds the State through DWLP_USER and passes messages to Dispatch. Form and
 * SetForm copy between the controls and a config::SettingsForm through the kEdits and kTicks
 * tables. config::SettingsSave loads and stores that form, and its message boxes go through
 * BoxesOverDialog, which holds the dialog disabled while a box is up.
 */
#include "app-win32/PelvarSet.h"

#include <commctrl.h>

#include <exception>
#include <utility>

#include "app-win32/DialogParts.h"
#include "app-win32/MessagePump.h"
#include "console/OperatorBoxes.h"
#include "platform/Paths.h"
#include "platform/WindowsText.h"

namespace pelvar::win32 {
namespace {

namespace parts = dialog_parts;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// The list's order: index i of cmbDBType is kEntries[i], which ChosenEntry and SetForm rely on.
// Both bound the index by 2, the count here.
constexpr const char* kEntries[] = {config::kMySqlEntry, config::kSqlServerEntry};

// edtTimeKeyPress: a typed character passes only when it is a digit or
// backspace. Pasting does not type characters and is not filtered.
LRESULT CALLBACK edtTimeKeyPress(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR id, DWORD_PTR) {
  // Returning 0 swallows the character. IME characters are checked too, so composed input is
  // filtered the same way.
  if ((message == WM_CHAR || message == WM_IME_CHAR) &&
      !((wParam >= L'0' && wParam <= L'9') || wParam == L'\b'))
    return 0;
  // The subclass is removed on the last message the field gets, and that message still goes on to
  // DefSubclassProc.
  if (message == WM_NCDESTROY)
    ::RemoveWindowSubclass(field, edtTimeKeyPress, id);
  return ::DefSubclassProc(field, message, wParam, lParam);
}

// The boxes shown while the dialog is open: whichever window owns them, the
// dialog takes no input until the box is closed, and gets the focus back.
class BoxesOverDialog : public platform::MessageBoxes {
 public:
  // dialog is a reference to State::window, so a wrapper built before the dialog exists sees the
  // handle once WM_INITDIALOG stores it. While it is null, boxes show without disabling anything.
  BoxesOverDialog(platform::MessageBoxes& boxes, const HWND& dialog)
      : boxes_(boxes), dialog_(dialog) {}
  void Show(const std::string& text, const std::string& caption,
            platform::MessageIcon icon) override {
    // The focus is taken before disabling, which can move it. It is restored only if it was inside
    // the dialog.
    HWND focus = ::GetFocus();
    // A dialog that is already disabled is left alone, so only the Show that disabled it enables
    // it again.
    const bool wasEnabled = dialog_ != nullptr && ::IsWindowEnabled(dialog_);
    if (wasEnabled)
      ::EnableWindow(dialog_, FALSE);
    boxes_.Show(text, caption, icon);
    if (wasEnabled) {
      ::EnableWindow(dialog_, TRUE);
      ::SetActiveWindow(dialog_);
      if (focus != nullptr && ::IsChild(dialog_, focus))
        ::SetFocus(focus);
    }
  }

 private:
  platform::MessageBoxes& boxes_;
  const HWND& dialog_;
};

}  // namespace

struct TfrmPelvarSet::State {
  // boxes needs window, and save needs boxes, so the members' declaration order below is the order
  // these depend on.
  State(config::SettingsStore& store, relay::RelayConnection& relay,
        platform::MessageBoxes& shownBoxes)
      : boxes(shownBoxes, window), save(store, relay, boxes) {}

  HWND window = nullptr;
  BoxesOverDialog boxes;
  config::SettingsSave save;
  // True whenever the dialog is not in ShowModal's loop. Setting it ends that loop.
  bool closed = true;

  HWND Item(int id) const { return ::GetDlgItem(window, id); }

  void InitControls() {
    parts::LayOut(window, IDD_SETTINGS);
    for (const char* entry : kEntries) {
      ::SendMessageW(Item(cmbDBType), CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(platform::windows_text::Widen(entry).c_str()));
    }
    ::SendMessageW(Item(edtDBPasswd), EM_SETPASSWORDCHAR, L'*', 0);
    // The three numeric fields share the digit filter, each with subclass id 0.
    for (int id : {edtTime, edtRemortPort, edtDBPort})
      ::SetWindowSubclass(Item(id), edtTimeKeyPress, 0, 0);
    ::SendMessageW(window, DM_SETDEFID, btnSet, 0);
    // Before the first Load, the fields show a default-constructed SettingsForm.
    SetForm(config::SettingsForm());
  }

  std::string Text(int id) const { return parts::WindowText(Item(id)); }
  void SetText(int id, const std::string& text) { parts::SetWindowTextUtf8(Item(id), text); }
  bool Ticked(int id) const { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetTicked(int id, bool ticked) {
    ::SendMessageW(Item(id), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  std::string ChosenEntry() const {
    const LRESULT index = ::SendMessageW(Item(cmbDBType), CB_GETCURSEL, 0, 0);
    // With no selection CB_GETCURSEL gives CB_ERR (-1), so the entry is empty.
    return index >= 0 && index < 2 ? kEntries[index] : std::string();
  }

  // The controls beside the form's fields they show; the database type
  // list is mapped on its own.
  static constexpr std::pair<int, std::string config::SettingsForm::*> kEdits[] = {
      {edtDwbh, &config::SettingsForm::agencyNumber},
      {edtRemortIP, &config::SettingsForm::remoteHost},
      {edtRemortPort, &config::SettingsForm::remotePort},
      {edtTime, &config::SettingsForm::scanTime},
      {edtDBHost, &config::SettingsForm::dbHost},
      {edtDBName, &config::SettingsForm::dbName},
      {edtDBUser, &config::SettingsForm::dbUser},
      {edtDBPasswd, &config::SettingsForm::dbPasswd},
      {edtDBPort, &config::SettingsForm::dbPort}};
  static constexpr std::pair<int, bool config::SettingsForm::*> kTicks[] = {
      {chkAutoStar, &config::SettingsForm::autoStart},
      {chkAutoSend, &config::SettingsForm::autoSend}};

  // Reads every mapped control. The database kind is the entry text, not the list index.
  config::SettingsForm Form() const {
    config::SettingsForm form;
    for (const auto& [id, field] : kEdits)
      form.*field = Text(id);
    for (const auto& [id, field] : kTicks)
      form.*field = Ticked(id);
    form.databaseKind = ChosenEntry();
    return form;
  }

  // Selecting the entry here sends no CBN_SELCHANGE, so no port is proposed.
  void SetForm(const config::SettingsForm& form) {
    for (const auto& [id, field] : kEdits)
      SetText(id, form.*field);
    for (const auto& [id, field] : kTicks)
      SetTicked(id, form.*field);
    const std::string entry = config::DatabaseKindEntry(form.databaseKind);
    // -1 clears the list's selection when the kind matches no entry.
    WPARAM index = static_cast<WPARAM>(-1);
    for (WPARAM i = 0; i < 2; ++i) {
      if (entry == kEntries[i])
        index = i;
    }
    ::SendMessageW(Item(cmbDBType), CB_SETCURSEL, index, 0);
  }

  void ShowError(const std::exception& error) { console::ShowGeneralError(boxes, error.what()); }

  // Each field takes its value right after its read: when a read fails the
  // fields before it show the stored values and the later ones keep theirs.
  void FormShow() {
    // The form starts from what the controls show, so Load changes only the fields it reads, and a
    // partial form is still shown on failure.
    config::SettingsForm form = Form();
    try {
      save.Load(form);
    } catch (const std::exception& error) {
      SetForm(form);
      ShowError(error);
      return;
    }
    SetForm(form);
  }

  void btnSetClick() {
    try {
      // The dialog closes unless the save was refused. After a thrown error it stays open with the
      // error shown.
      if (save.Save(Form(), platform::ExecutablePath()) != config::SaveResult::kRefused)
        closed = true;
    } catch (const std::exception& error) {
      ShowError(error);
    }
  }

  // The proposed port replaces whatever port was typed.
  void cmbDBTypeChange() { SetText(edtDBPort, config::ProposedDatabasePort(ChosenEntry())); }

  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case btnSet:
            if (HIWORD(wParam) == BN_CLICKED)
              btnSetClick();
            // Any notification from these controls counts as handled, even when only one code
            // acts.
            return TRUE;
          case btnExit:
            closed = true;
            return TRUE;
          case cmbDBType:
            if (HIWORD(wParam) == CBN_SELCHANGE)
              cmbDBTypeChange();
            return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        closed = true;
        return TRUE;
      case WM_CTLCOLOREDIT:
        // Only edtDwbh gets red text; for other edits FALSE keeps the default colours.
        if (reinterpret_cast<HWND>(lParam) != Item(edtDwbh))
          return FALSE;
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kRed);
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        // A system colour brush, which the caller does not free.
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
      case WM_CTLCOLORSTATIC:
        // The two group captions are drawn blue on the button face colour.
        if (reinterpret_cast<HWND>(lParam) != Item(GroupBox1Caption) &&
            reinterpret_cast<HWND>(lParam) != Item(GroupBox2Caption))
          return FALSE;
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kBlue);
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    return FALSE;
  }

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      // lParam is the State passed to CreateDialogParamW.
      auto* state = reinterpret_cast<State*>(lParam);
      ::SetWindowLongPtrW(window, DWLP_USER, lParam);
      state->window = window;
      state->InitControls();
      // FALSE leaves the initial focus alone; ShowModal sets it on btnSet.
      return FALSE;
    }
    auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Messages that come before WM_INITDIALOG find no State and get default handling.
    return state == nullptr ? FALSE : state->Dispatch(message, wParam, lParam);
  }
};

// The dialog has no owner until ShowModal. If creation fails, window stays null and ShowModal does
// nothing.
TfrmPelvarSet::TfrmPelvarSet(config::SettingsStore& store, relay::RelayConnection& relay,
                             platform::MessageBoxes& boxes)
    : state_(std::make_unique<State>(store, relay, boxes)) {
  ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS), nullptr,
                       State::DialogProc, reinterpret_cast<LPARAM>(state_.get()));
}

TfrmPelvarSet::~TfrmPelvarSet() {
  if (state_->window != nullptr)
    ::DestroyWindow(state_->window);
}

HWND TfrmPelvarSet::Handle() const {
  return state_->window;
}

void TfrmPelvarSet::ShowModal(HWND owner) {
  State& state = *state_;
  // Does nothing if the dialog was never created or is already in this loop.
  if (state.window == nullptr || !state.closed)
    return;
  HWND window = state.window;
  state.closed = false;
  // The owner of a top-level window is its GWLP_HWNDPARENT.
  ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  // An owner that was already disabled stays disabled afterwards.
  const bool ownerWasEnabled = owner != nullptr && ::IsWindowEnabled(owner);
  if (ownerWasEnabled)
    ::EnableWindow(owner, FALSE);
  parts::CenterWindow(window, owner);
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  ::SetFocus(state.Item(btnSet));
  // Loading runs after the dialog is visible, so a load error appears over it.
  state.FormShow();

  RunModalLoop(window, [&state] { return state.closed; });
  // closed is set true again, however the loop ended, so the next ShowModal may run.
  state.closed = true;
  // Enabled before the dialog hides, so that the owner is activated again.
  if (ownerWasEnabled)
    ::EnableWindow(owner, TRUE);
  ::ShowWindow(window, SW_HIDE);
}

}  // namespace pelvar::win32
