#include <memory>

#include "config/SettingsSchema.h"
#include "config/SettingsStore.h"
#include "console/RefusedRowsPresenter.h"
#include "relay/RelayConnection.h"
#include "text/Error.h"
#include "upload/ProfileFromSettings.h"

namespace pelvar::console {
namespace {

// Each use loads the settings afresh and has a connection of its own, so a
// running upload's connection is never touched and the rows show what the
// saved settings reach now.
class SettingsRefusedRowsSource : public RefusedRowsSource {
 public:
  std::vector<upload::RefusedRow> Read() override {
    Session session;
    std::vector<upload::RefusedRow> rows = upload::ReadRefusedRows(
        session.relay, session.profile, upload::RecentJournalLines(upload::kJournalSearchDays));
    session.relay.Disconnect();
    return rows;
  }

  std::vector<upload::RequeueResult> Requeue(const std::vector<upload::RefusedRow>& rows) override {
    Session session;
    std::vector<upload::RequeueResult> results =
        upload::RequeueRefusedRows(session.relay, session.profile, rows);
    session.relay.Disconnect();
    return results;
  }

 private:
  // The saved settings' profile and the relay connected with them; throws
  // the missing-settings text or the database's error.
  struct Session {
    Session() {
      config::SettingsStore store;
      config::RunSettingsLoad load = store.LoadRunSettings();
      if (!load.settings)
        throw Error(load.failure);
      profile = upload::ProfileFromSettings(*load.settings);
      relay.Configure(config::RelayParameters(*load.settings));
      relay.Connect();
    }
    upload::SiteProfile profile;
    relay::RelayConnection relay;
  };
};

}  // namespace

std::unique_ptr<RefusedRowsSource> MakeSettingsRefusedRowsSource() {
  return std::make_unique<SettingsRefusedRowsSource>();
}

}  // namespace pelvar::console
