// Each command's flow in a window, written once for both windows: what is
// checked, which box is shown with which caption, icon, text and buttons,
// and what is run. A window implements CommandWindow and only draws the
// boxes it is told of (the Qt window in app/qt, the Win32 window in
// app/win32).
#pragma once

#include "CommandRules.h"

#include <exception>
#include <optional>
#include <span>
#include <string>

// Which of the window's boxes: the message box of a path that names no file,
// the result dialog (the window's TaskDialog1), or the error box of a failure.
enum class BoxKind { MissingPath, Result, Error };

enum class BoxIcon { None, Information, Stop };

// The one set of buttons the boxes have: OK alone, the default button; Esc
// and the close box close the box as OK does.
enum class BoxButtons { Ok };

enum class BoxPlacement {
    System,                  // where the system puts a box over its owner
    CentredOnOwnersMonitor,  // centred in the work area of the owner's monitor
};

// A box as a window must show it: modal, owned by the window.
struct Box {
    BoxKind kind;
    std::u16string caption;
    std::u16string text;  // line ends CR LF
    BoxIcon icon;
    BoxButtons buttons;
    BoxPlacement placement;

    friend bool operator==(const Box&, const Box&) = default;
};

// What the flow needs of a window.
class CommandWindow {
public:
    // The path field's and the key field's texts, as they stand.
    [[nodiscard]] virtual std::u16string PathText() const = 0;
    [[nodiscard]] virtual std::u16string KeyText() const = 0;
    // The caption of the missing-path and the error box.
    [[nodiscard]] virtual std::u16string ApplicationTitle() const = 0;
    // Runs the command's file routine as the window's one command, its
    // progress shown, and throws what the routine threw. False when the window
    // was closed meanwhile and is now closed: then nothing more is shown.
    [[nodiscard]] virtual bool Run(Command command, const std::u16string& source, const std::u16string& target,
                                   const std::u16string& key) = 0;
    // Shows the box and returns once the user has closed it.
    virtual void Show(const Box& box) = 0;

protected:
    ~CommandWindow() = default;
};

// Either command, from the path field's existence test to the report: a path
// that names no file gets the missing-path box before the key is looked at;
// otherwise the routine runs from the path into its target with the key, and
// a run that wrote its file is reported in the result box. What the routine
// throws goes on to the caller (a window's handler), which shows FailureBox.
void RunSelectedFile(CommandWindow& window, Command command);

[[nodiscard]] Box MissingPathBox(Command command, std::u16string applicationTitle);
[[nodiscard]] Box ResultBox(Command command, std::u16string_view source, std::u16string_view target);

// The box of a failure that ended a handler: the message ErrorMessageOf gives
// it, by the full-stop rule; none for a run the user stopped (EAbort). A
// failure is never passed over in silence: when its text cannot be built
// (memory ran out, a message that is not UTF-8), the box still comes up, with
// an empty text, and without the caption should that fail too. Never throws.
[[nodiscard]] std::optional<Box> FailureBox(const std::exception_ptr& error,
                                            std::u16string (*applicationTitle)()) noexcept;

// What a drop of paths on the window does: the one path it carries, to put in
// the path field, and the page to show. None (the drop is refused) for
// several paths, none, or one that the commands' existence test refuses: a
// drop takes exactly what the commands take, a FIFO or a device included.
// A window passes what is not a local file as an empty path.
struct DroppedFile {
    std::u16string path;
    Page page;
};
[[nodiscard]] std::optional<DroppedFile> FileForDrop(std::span<const std::u16string> paths);
