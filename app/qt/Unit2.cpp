#include "Unit2.h"

#include "Application.h"
#include "BrowseDialog.h"
#include "PresetKey.h"
#include "PresetKeySelection.h"
#include "RunCommand.h"
#include "ui_TFORM2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTabBar>

#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

TForm2* Form2 = nullptr;

namespace {

QString FromU16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The preset key's variable as Qt reads the environment (a byte that starts
// no UTF-8 sequence reads as U+FFFD); none when it is unset.
std::optional<std::u16string> PresetKeyVariable()
{
    const char* name = kPresetKeyVariable.data();  // a literal: null-terminated
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name).toStdU16String();
}

// A labelled edit's label sizes itself to its text and sits 3 px above the
// box, aligned with its left edge.
void PlaceAbove(QLabel* label, const QLineEdit* edit)
{
    label->adjustSize();
    label->move(edit->x(), edit->y() - 3 - label->height());
}

// What a drop of the drag's data would do; none when it is refused. What
// is not a local file counts as a path that names none.
std::optional<DroppedFile> DropOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    std::vector<std::u16string> paths;
    for (const QUrl& url : data->urls())
        paths.push_back(
            url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath().toStdU16String() : std::u16string());
    return FileForDrop(paths);
}

}  // namespace

TForm2::TForm2(QWidget* parent, CommandRunner::Clock clock)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm2>()),
      clock_(std::move(clock))
{
    ui->setupUi(this);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(font);
    PlaceAbove(ui->EdtNazwaPlikuLabel, ui->EdtNazwaPliku);
    PlaceAbove(ui->EdtHasloLabel, ui->EdtHaslo);
    // No limit of the fields' own: Qt's default of 32767 characters would cut
    // a longer pasted key without a word. The largest an int allows.
    for (QLineEdit* edit : {ui->EdtNazwaPliku, ui->EdtHaslo})
        edit->setMaxLength(std::numeric_limits<int>::max());

    // The preset key is a default, not a secret of the program: the
    // environment can replace it, or clear it by being set and empty.
    ui->EdtHaslo->setText(FromU16(PresetKey(ui->EdtHaslo->text().toStdU16String(), PresetKeyVariable())));
    new PresetKeySelection(ui->EdtHaslo);

    ForgetFileDialogSettings();
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Every file, the hidden ones (dot files) too.
    OpenDialog1->setFilter(OpenDialog1->filter() | QDir::Hidden);

    connect(ui->Button1, &QPushButton::clicked, this, Guarded(this, this, &TForm2::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, Guarded(this, this, &TForm2::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, Guarded(this, this, &TForm2::Button3Click));
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    ui->PageControl1->setCurrentIndex(0);
    ui->PageControl1->tabBar()->setFocus();
}

void TForm2::Button1Click()
{
    if (run_)
        return;
    // Always the executable's folder, whatever was picked the last time or
    // the path field names; the file-name box starts with the field's text
    // as it stands. selectFile() would move to the folder of an absolute
    // path and cut its text, so the box is filled directly.
    OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
    OpenDialog1->selectFile(QString());
    if (auto* fileNameBox = OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        fileNameBox->setText(ui->EdtNazwaPliku->text());
    LayOutBrowseDialog(*OpenDialog1);
    if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
        ui->EdtNazwaPliku->setText(OpenDialog1->selectedFiles().constFirst());
}

void TForm2::Button2Click()
{
    if (run_)
        return;
    EncryptSelectedFile();
}

void TForm2::Button3Click()
{
    if (run_)
        return;
    DecryptSelectedFile();
}

void TForm2::dragEnterEvent(QDragEnterEvent* event)
{
    RunGuarded(this, [&] {
        if (!run_ && DropOf(event->mimeData()))
            event->acceptProposedAction();
    });
}

void TForm2::dragMoveEvent(QDragMoveEvent* event)
{
    RunGuarded(this, [&] {
        if (!run_ && DropOf(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TForm2::dropEvent(QDropEvent* event)
{
    RunGuarded(this, [&] {
        const std::optional<DroppedFile> dropped = run_ ? std::nullopt : DropOf(event->mimeData());
        if (!dropped) {
            event->ignore();
            return;
        }
        ui->EdtNazwaPliku->setText(FromU16(dropped->path));
        // The page of the command the file most likely wants.
        ui->PageControl1->setCurrentIndex(static_cast<int>(dropped->page));
        event->acceptProposedAction();
    });
}

void TForm2::closeEvent(QCloseEvent* event)
{
    RunGuarded(this, [&] {
        if (!run_) {
            event->accept();
            return;
        }
        closeAfterRun_ = true;
        run_->Cancel();
        event->ignore();
    });
}

void TForm2::EncryptSelectedFile()
{
    RunSelectedFile(*this, Command::Encrypt);
}

void TForm2::DecryptSelectedFile()
{
    RunSelectedFile(*this, Command::Decrypt);
}

std::u16string TForm2::PathText() const
{
    return ui->EdtNazwaPliku->text().toStdU16String();
}

std::u16string TForm2::KeyText() const
{
    return ui->EdtHaslo->text().toStdU16String();
}

std::u16string TForm2::ApplicationTitle() const
{
    return ApplicationTitleU16();
}

bool TForm2::Run(Command command, const std::u16string& source, const std::u16string& target, const std::u16string& key)
{
    CommandRunnerDialog run(this, command, source, clock_);
    run_ = &run;
    const std::exception_ptr error = ExceptionFrom([&] {
        run.Run([&](const Progress& progress, const StopSignal& stop) {
            ::RunCommand(command, source, target, key, progress, &stop);
        });
    });
    run_ = nullptr;
    return AfterRun(
        error, std::exchange(closeAfterRun_, false),
        [this](const std::exception_ptr& failure) { ShowHandlerError(this, failure); }, [this] { close(); });
}

void TForm2::Show(const Box& box)
{
    if (box.kind != BoxKind::Result)
        return ShowBox(this, box);
    TaskDialog1.Take(box);
    TaskDialog1.Execute();
}
