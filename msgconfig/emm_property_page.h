// The page of one driver instance: its messages with check boxes, filters
// and sorting; Apply saves the message-enable file.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

#include "anchor_layout.h"
#include "emm_file.h"
#include "message_list.h"
#include "property_page.h"

namespace msgconfig {

class EMM_PropertyPage : public PropertyPage {
  Q_OBJECT
 public:
  explicit EMM_PropertyPage(QWidget* parent = nullptr);
  ~EMM_PropertyPage() override;

  void SetFile(const std::string& dataDirectory, const std::string& fileName);
  bool OnApply() override;
  bool PassesFilter(const EmmMessage& message) const;
  void Refill();

  QComboBox* FilterSelector() const { return filterSelector_; }
  QLabel* Logo() const { return logo_; }
  MessageList* List() const { return list_; }
  QCheckBox* AllBox() const { return all_; }
  const std::vector<EmmMessage>& Messages() const { return messages_; }
  const QString& IdFilter() const { return idFilter_; }
  const QString& MessageFilter() const { return messageFilter_; }
  int SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }
  // The code the reading of the file ended with (shown in the box when not 0).
  int ReadResult() const { return readResult_; }

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TakeRowStates();
  void OnAllClicked(bool checked);
  void OnFilterChanged(int column);
  void OnHeaderClicked(int column);
  void ReportError(int stringId, int code);

  std::string dataDirectory_;
  std::string fileName_;
  std::unique_ptr<EmmFile> file_;
  std::vector<EmmMessage> messages_;
  // What follows the messages taken from the file (from a malformed or an
  // unfinished line on), written back unchanged so that a save never
  // shortens the file.
  std::string rest_;
  // 0 when the page may save; else the code a save attempt reports.
  int saveBlocked_ = 0;
  int readResult_ = 0;
  QString idFilter_;
  QString messageFilter_;
  int sortColumn_ = 0;
  bool ascending_ = true;
  AnchorLayout anchors_;
  QComboBox* filterSelector_;
  QLabel* logo_;
  MessageList* list_;
  QCheckBox* all_;
};

}  // namespace msgconfig
