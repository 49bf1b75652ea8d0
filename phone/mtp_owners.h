#pragma once

// Owners of what libmtp hands out, so that every record is freed on every path.

#include <libmtp.h>

#include <cstdlib>
#include <memory>

namespace ferrily::mtp {

// Memory libmtp allocates with malloc: raw device lists, handle arrays, names, object data.
struct FreeC {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using Buffer = std::unique_ptr<T, FreeC>;

// One file record, from LIBMTP_new_file_t or LIBMTP_Get_Filemetadata.
struct DestroyFile {
    void operator()(LIBMTP_file_t* file) const { LIBMTP_destroy_file_t(file); }
};
using File = std::unique_ptr<LIBMTP_file_t, DestroyFile>;

// A chain of file records linked through next, as folder listings return them.
struct DestroyFiles {
    void operator()(LIBMTP_file_t* file) const {
        while (file != nullptr) {
            LIBMTP_file_t* next = file->next;
            LIBMTP_destroy_file_t(file);
            file = next;
        }
    }
};
using Files = std::unique_ptr<LIBMTP_file_t, DestroyFiles>;

// One folder record from LIBMTP_new_folder_t, without children or siblings.
struct DestroyFolder {
    void operator()(LIBMTP_folder_t* folder) const { LIBMTP_destroy_folder_t(folder); }
};
using Folder = std::unique_ptr<LIBMTP_folder_t, DestroyFolder>;

// An open device; releasing it ends the session.
struct ReleaseDevice {
    void operator()(LIBMTP_mtpdevice_t* device) const { LIBMTP_Release_Device(device); }
};
using Device = std::unique_ptr<LIBMTP_mtpdevice_t, ReleaseDevice>;

} // namespace ferrily::mtp
