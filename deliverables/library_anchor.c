/* Every shared library needs at least one translation unit of its own; the
 * real code arrives through the folder libraries linked into it. */
typedef int yk_library_anchor_unused;
