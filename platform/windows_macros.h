// Names that <windows.h> defines as macros and these headers declare as
// constants of namespace win.  Included by every header that declares one and
// again by platform/win32/windows_api.h after <windows.h>, so that whichever
// comes first, win::S_OK and its kind mean the constants.  No include guard:
// each inclusion undoes what was defined since the last.

#undef CSTR_EQUAL
#undef CSTR_GREATER_THAN
#undef CSTR_LESS_THAN
#undef DONT_RESOLVE_DLL_REFERENCES
#undef ERROR_ACCESS_DENIED
#undef ERROR_ALREADY_EXISTS
#undef ERROR_BUSY
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_INVALID_DATA
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_LEVEL
#undef ERROR_INVALID_PARAMETER
#undef ERROR_INVALID_PRINT_MONITOR
#undef ERROR_MOD_NOT_FOUND
#undef ERROR_MORE_DATA
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_OPERATION_ABORTED
#undef ERROR_PROC_NOT_FOUND
#undef ERROR_RESOURCE_DATA_NOT_FOUND
#undef ERROR_SUCCESS
#undef ERROR_TIMEOUT
#undef ERROR_UNKNOWN_PRINTER_DRIVER
#undef ERROR_WRITE_FAULT
#undef EVENT_ALL_ACCESS
#undef EVENT_MODIFY_STATE
#undef E_FAIL
#undef E_INVALIDARG
#undef E_NOTIMPL
#undef E_OUTOFMEMORY
#undef GMEM_FIXED
#undef GMEM_ZEROINIT
#undef INFINITE
#undef JOB_CONTROL_DELETE
#undef JOB_CONTROL_LAST_PAGE_EJECTED
#undef JOB_STATUS_DELETING
#undef JOB_STATUS_ERROR
#undef JOB_STATUS_PAUSED
#undef KEY_ALL_ACCESS
#undef KEY_QUERY_VALUE
#undef KEY_SET_VALUE
#undef LANG_NEUTRAL
#undef LOAD_LIBRARY_AS_DATAFILE
#undef LOAD_LIBRARY_AS_IMAGE_RESOURCE
#undef LOAD_LIBRARY_SEARCH_SYSTEM32
#undef LOCALE_INVARIANT
#undef NORM_IGNORECASE
#undef PORT_STATUS_DOOR_OPEN
#undef PORT_STATUS_NO_TONER
#undef PORT_STATUS_OFFLINE
#undef PORT_STATUS_PAPER_JAM
#undef PORT_STATUS_PAPER_OUT
#undef PORT_STATUS_PAPER_PROBLEM
#undef PORT_STATUS_TONER_LOW
#undef PORT_STATUS_TYPE_ERROR
#undef PORT_STATUS_TYPE_WARNING
#undef PORT_STATUS_USER_INTERVENTION
#undef PRINTER_ACCESS_USE
#undef READ_CONTROL
#undef REG_BINARY
#undef REG_CREATED_NEW_KEY
#undef REG_DWORD
#undef REG_NONE
#undef REG_OPENED_EXISTING_KEY
#undef REG_OPTION_NON_VOLATILE
#undef REG_SZ
#undef RT_STRING
#undef STILL_ACTIVE
#undef SYNCHRONIZE
#undef S_FALSE
#undef S_OK
#undef VER_PLATFORM_WIN32_NT
#undef VER_PLATFORM_WIN32_WINDOWS
#undef VER_PLATFORM_WIN32s
#undef WAIT_FAILED
#undef WAIT_OBJECT_0
#undef WAIT_TIMEOUT

// The registry root stays the platform layer's key.
#undef HKEY_LOCAL_MACHINE
#define HKEY_LOCAL_MACHINE (::win::LocalMachineKey())
