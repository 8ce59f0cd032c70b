/*
 * Loads one message-enable file into a checkable list and writes it back on Apply. OnInitDialog
 * reads the messages into messages_ and the tail they leave over into rest_, and Refill builds
 * rows for the messages that pass the filters. Check marks live in the rows until TakeRowStates
 * copies them into messages_, so that has to run before rows are cleared or messages written. A
 * saveBlocked_ set while loading keeps OnApply from touching the file. SetFile has to come before
 * OnInitDialog, which creates the EmmFile from the stored names.
 */
#include "emm_property_page.h"

#include <QEvent>
#include <QSignalBlocker>

#include "dialog_units.h"
#include "message_box.h"
#include "qib_tools.h"
#include "tool_resources.h"

namespace msgconfig {
namespace {

constexpr int kFilterTextLimit = 259;
constexpr int kVisibleSelectorItems = 3;

// OnFilterChanged stores its patterns in upper case, so the message text is raised too before the
// two are matched.
QByteArray UpperLatin1(const QString& text) { return text.toUpper().toLatin1(); }

}  // namespace

EMM_PropertyPage::EMM_PropertyPage(QWidget* parent)
    : PropertyPage(QSize(308, 182), parent),
      filterSelector_(new QComboBox(this)),
      logo_(new QLabel(this)),
      list_(new MessageList(this)),
      all_(new QCheckBox(LoadToolString(kStringAll), this)) {
  setWindowTitle(QStringLiteral("Driver"));
  filterSelector_->setObjectName(QStringLiteral("filterSelector"));
  logo_->setObjectName(QStringLiteral("logo"));
  list_->setObjectName(QStringLiteral("messageList"));
  all_->setObjectName(QStringLiteral("allBox"));
  const QFont f = font();
  filterSelector_->setGeometry(DialogUnitsToPixels(f, QRect(7, 7, 148, 12)));
  logo_->setGeometry(DialogUnitsToPixels(f, QRect(236, 7, 65, 15)));
  list_->setGeometry(DialogUnitsToPixels(f, QRect(7, 23, 294, 143)));
  all_->setGeometry(DialogUnitsToPixels(f, QRect(7, 165, 77, 10)));
  logo_->setPixmap(LoadToolBitmap(kBitmapLogo));
  logo_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  list_->setFrameShape(QFrame::StyledPanel);
}

EMM_PropertyPage::~EMM_PropertyPage() = default;

void EMM_PropertyPage::SetFile(const std::string& dataDirectory, const std::string& fileName) {
  dataDirectory_ = dataDirectory;
  fileName_ = fileName;
}

bool EMM_PropertyPage::OnInitDialog() {
  anchors_.AddAnchor(filterSelector_, AnchorLeft | AnchorTop);
  anchors_.AddAnchor(logo_, AnchorRight | AnchorTop);
  anchors_.AddAnchor(list_, AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  anchors_.AddAnchor(all_, AnchorLeft | AnchorBottom);

  file_ = std::make_unique<EmmFile>(dataDirectory_, fileName_);
  int error = kEmmOk;
  if (file_->BeginRead() != kEmmOk) {
    HidePage();
    error = file_->EndRead();
    // Nothing was read, so there is nothing the page could save.
    saveBlocked_ = -1;
  } else {
    int rc = kEmmOk;
    do {
      EmmMessage message;
      rc = file_->ReadMessage(message);
      // Validity decides, not rc, so a message delivered together with a closing code is still
      // kept.
      if (message.Valid()) messages_.push_back(message);
    } while (rc == kEmmOk);
    // After a malformed line or the end of the file ReadRest can still fetch what the messages did
    // not take, so saving stays possible; another code blocks it.
    if (rc == kEmmBadLine || rc == kEmmEndOfFile) {
      if (file_->ReadRest(rest_) != kEmmOk) saveBlocked_ = kEmmReadFailed;
    } else {
      saveBlocked_ = rc;
    }
    const int end = file_->EndRead();
    // The end of the file is the normal finish, and then the result of EndRead counts; a malformed
    // line is reported although saving stays allowed.
    error = rc != kEmmOk && rc != kEmmEndOfFile ? rc : end;
  }
  readResult_ = error;

  list_->setColumnCount(2);
  list_->setHeaderLabels({LoadToolString(kStringId), LoadToolString(kStringMessage)});
  list_->setColumnWidth(0, 50);
  list_->setColumnWidth(1, list_->width() - 60);
  if (GetDllVersion("COMCTL32.DLL") >= 5u * 65536u) {
    list_->Header()->SetFilterBar(true);
    list_->Header()->SetFilterChangeTimeout(1000);
  }
  if (error != kEmmOk) ReportError(kStringCannotRead, error);

  filterSelector_->setMaxVisibleItems(qBound(1, kVisibleSelectorItems, 7));
  filterSelector_->insertItem(0, LoadToolString(kStringAll));
  filterSelector_->insertItem(1, LoadToolString(kStringSelected));
  filterSelector_->insertItem(2, LoadToolString(kStringUnselected));
  filterSelector_->setCurrentIndex(0);

  // Connected only after the selector is filled, since inserting the first entry changes the
  // current index and would already call Refill.
  connect(filterSelector_, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
  connect(all_, &QCheckBox::clicked, this, &EMM_PropertyPage::OnAllClicked);
  connect(list_->Header(), &FilterHeader::FilterChanged, this, &EMM_PropertyPage::OnFilterChanged);
  connect(list_->Header(), &QHeaderView::sectionClicked, this, &EMM_PropertyPage::OnHeaderClicked);
  connect(list_, &MessageList::Resized, this,
          [this] { list_->setColumnWidth(1, list_->width() - list_->columnWidth(0) - 25); });
  // A check box changed from the keyboard must enable Apply as well.
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0) SetModified(true);
  });
  list_->viewport()->installEventFilter(this);

  Refill();
  return true;
}

bool EMM_PropertyPage::eventFilter(QObject* watched, QEvent* event) {
  // A press anywhere in the row area marks the page as modified, whether or not it hits a check
  // box.
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    SetModified(true);
  }
  return PropertyPage::eventFilter(watched, event);
}

void EMM_PropertyPage::resizeEvent(QResizeEvent* event) {
  PropertyPage::resizeEvent(event);
  if (IsInitialised()) anchors_.ApplyAnchors(this);
}

// A message has to pass the selector and both patterns; an empty pattern lets everything through.
// The id is matched as decimal text, so id 42 is seen as "42".
bool EMM_PropertyPage::PassesFilter(const EmmMessage& message) const {
  switch (filterSelector_->currentIndex()) {
    case 1:
      if (!message.Enabled()) return false;
      break;
    case 2:
      if (message.Enabled()) return false;
      break;
    default:
      break;
  }
  if (!idFilter_.isEmpty() &&
      !match(idFilter_.toLatin1().constData(), std::to_string(message.Id()).c_str())) {
    return false;
  }
  if (!messageFilter_.isEmpty() &&
      !match(messageFilter_.toLatin1().constData(),
             UpperLatin1(QString::fromLatin1(message.Text().data(),
                                             static_cast<qsizetype>(message.Text().size())))
                 .constData())) {
    return false;
  }
  return true;
}

// Goes by the index stored in the row, not by its position: if messages 0 and 1 are filtered out
// of an unsorted list, the first row sets messages_[2]. Messages without a row keep their state.
void EMM_PropertyPage::TakeRowStates() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    auto* item = static_cast<MessageItem*>(list_->topLevelItem(i));
    messages_[static_cast<size_t>(item->Index())].SetEnabled(item->checkState(0) == Qt::Checked);
  }
}

void EMM_PropertyPage::Refill() {
  list_->setUpdatesEnabled(false);
  // PassesFilter tests Enabled, so the marks must be taken over before filtering as well as before
  // clear; a box just ticked then drops out of the unselected view.
  TakeRowStates();
  {
    // Keeps the list silent during the rebuild, so that nothing here reaches the itemChanged
    // handler and marks the page as modified.
    const QSignalBlocker blocker(list_);
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < messages_.size(); ++i) {
      EmmMessage& message = messages_[i];
      if (!PassesFilter(message)) {
        message.SetRow(-1);
        continue;
      }
      // The row keeps a pointer into messages_, so the vector must not grow or be reordered while
      // rows exist.
      auto* item = new MessageItem(&message, static_cast<int>(i));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setText(0, QString::number(message.Id()));
      item->setText(1, QString::fromLatin1(message.Text().data(),
                                           static_cast<qsizetype>(message.Text().size())));
      item->setCheckState(0, message.Enabled() ? Qt::Checked : Qt::Unchecked);
      // The size before the append is the position the row will get: 0 for the first message
      // shown.
      message.SetRow(static_cast<int32_t>(rows.size()));
      rows.append(item);
    }
    list_->addTopLevelItems(rows);
  }
  list_->setUpdatesEnabled(true);
  list_->viewport()->update();
}

// Reaches only the rows now shown; messages filtered out keep their state.
void EMM_PropertyPage::OnAllClicked(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    list_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
  SetModified(true);
}

void EMM_PropertyPage::OnFilterChanged(int column) {
  const QString text = list_->Header()->FilterText(column).left(kFilterTextLimit).toUpper();
  if (column == 0) {
    idFilter_ = text;
  } else if (column == 1) {
    messageFilter_ = text;
  } else {
    return;
  }
  Refill();
}

// A click on the current sort column reverses the order, another column starts ascending. As
// sortColumn_ starts at 0 with ascending_ true, a first click on the id column sorts descending.
void EMM_PropertyPage::OnHeaderClicked(int column) {
  if (column != 0 && column != 1) return;
  if (column == sortColumn_) {
    ascending_ = !ascending_;
  } else {
    sortColumn_ = column;
    ascending_ = true;
  }
  // The rows' operator< asks the list for its sort column, so this has to be set before sortItems.
  list_->SetSortColumn(column);
  list_->sortItems(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  // Sorting moves the rows but not messages_, so the row numbers kept in the messages are renewed.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    auto* item = static_cast<MessageItem*>(list_->topLevelItem(i));
    messages_[static_cast<size_t>(item->Index())].SetRow(i);
  }
}

// Writes all messages, shown or not, then rest_, and commits only if every step succeeded. The
// result is true on each path; after a failed write the page stays modified. A negative
// saveBlocked_ returns without a message box.
bool EMM_PropertyPage::OnApply() {
  if (file_ == nullptr) {
    ReportError(kStringCannotSave, kEmmNoStore);
    return true;
  }
  if (saveBlocked_ != 0) {
    // A page that could not read its file holds too little to write it.
    if (saveBlocked_ > 0) ReportError(kStringCannotSave, saveBlocked_);
    return true;
  }
  int error = file_->BeginWrite();
  if (error == kEmmOk) {
    TakeRowStates();
    for (const EmmMessage& message : messages_) {
      const int rc = file_->WriteMessage(message);
      // The first failure is the one reported; later ones do not replace it.
      if (rc != kEmmOk && error == kEmmOk) error = rc;
    }
    if (!rest_.empty()) {
      const int rc = file_->WriteLine(rest_);
      if (rc != kEmmOk && error == kEmmOk) error = rc;
    }
    // An incomplete copy never replaces the file.
    if (error != kEmmOk) {
      file_->Discard();
    } else {
      error = file_->Commit();
    }
  }
  if (error != kEmmOk) {
    ReportError(kStringCannotSave, error);
  } else {
    SetModified(false);
  }
  return true;
}

void EMM_PropertyPage::ReportError(int stringId, int code) {
  ShowMessageBox(
      this, QMessageBox::Critical,
      FormatToolString(LoadToolString(stringId), QString::fromStdString(fileName_), code));
}

}  // namespace msgconfig
