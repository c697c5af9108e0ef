/*
 * Opens, copies, moves and removes files named by UTF-8 paths, and puts standard streams on top of
 * file descriptors. Both file classes wrap the descriptor they get in a stdio_filebuf and attach
 * it to their stream; when there is no buffer, the stream is marked bad instead. Copying builds on
 * these two classes and relies on close() to learn whether the last buffered bytes were written.
 */
#include "align/engine/EngineFile.h"

#include "platform/NewFile.h"

#include <system_error>

namespace orvantide::align::engine
{
namespace
{
    constexpr std::size_t streamBufferBytes = 64 * 1024;

    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> bufferOn (int fd, std::ios::openmode mode)
    {
        if (fd < 0)
            return nullptr;

        // From here the filebuf owns the descriptor and closes it when it is itself closed or
        // destroyed.
        auto buffer =
            std::make_unique<__gnu_cxx::stdio_filebuf<char>> (fd, std::ios::binary | mode, streamBufferBytes);
        if (! buffer->is_open())
            return nullptr;
        return buffer;
    }
} // namespace

NativePath utf8_to_wide (const std::string& utf8Path)
{
    // A path built from char8_t text is read as UTF-8 on every platform; plain char would be read
    // in the local code page on Windows.
    const std::u8string text (utf8Path.begin(), utf8Path.end());
    return std::filesystem::path (text).native();
}

void remove_file (const std::string& utf8Path)
{
    std::error_code ignored;
    std::filesystem::remove (std::filesystem::path (utf8_to_wide (utf8Path)), ignored);
}

bool path_exists (const std::string& utf8Path)
{
    std::error_code error;
    const auto status =
        std::filesystem::symlink_status (std::filesystem::path (utf8_to_wide (utf8Path)), error);
    if (error && status.type() != std::filesystem::file_type::not_found)
        return true; // cannot be looked at: treat it as taken rather than risk replacing it
    return std::filesystem::exists (status);
}

MoveOutcome move_file_without_replacing (const std::string& fromUtf8, const std::string& toUtf8)
{
    return rename_without_replacing (utf8_to_wide (fromUtf8), utf8_to_wide (toUtf8));
}

CopyOutcome copy_to_new_file (const std::string& fromUtf8, const std::string& toUtf8)
{
    InputFile from (fromUtf8);
    if (! from.isOpen())
        return CopyOutcome::failed;

    OutputFile to (toUtf8);
    if (! to.isOpen())
        return to.pathTaken() ? CopyOutcome::targetExists : CopyOutcome::failed;

    to.stream() << from.stream().rdbuf();
    const bool whole = ! from.stream().bad() && to.stream().good();
    // close() stands first so that it runs even after a failed copy: the descriptor is then closed
    // before remove_file deletes the partial file.
    if (to.close() && whole)
        return CopyOutcome::copied;
    remove_file (toUtf8);
    return CopyOutcome::failed;
}

std::string base_name (const std::string& utf8Path)
{
    const auto slash = utf8Path.find_last_of ('/');
    return slash == std::string::npos ? utf8Path : utf8Path.substr (slash + 1);
}

InputFile::InputFile (const std::string& utf8Path)
    : buffer (bufferOn (open_file_descriptor (utf8_to_wide (utf8Path)), std::ios::in))
{
    if (buffer != nullptr)
        in.rdbuf (buffer.get());
    else
        in.setstate (std::ios::badbit);
}

OutputFile::OutputFile (const std::string& utf8Path)
{
    const auto created = platform::createNewFile (utf8Path);
    taken = created.outcome == platform::NewFileOutcome::pathTaken;
    buffer = bufferOn (created.descriptor, std::ios::out);
    if (buffer != nullptr)
        out.rdbuf (buffer.get());
    else
        out.setstate (std::ios::badbit);
}

bool OutputFile::close()
{
    if (buffer == nullptr)
        return false;

    const bool flushed = out.flush().good();
    const bool closed = buffer->close() != nullptr;
    // Detached before the buffer is destroyed, so the stream never points at freed memory. A
    // second close() finds no buffer and returns false.
    out.rdbuf (nullptr);
    buffer.reset();
    return flushed && closed;
}
} // namespace orvantide::align::engine
