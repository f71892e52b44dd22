#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace base_tools {

/// Tree of categories and keys behind the configuration reader.
///
/// A category and a key are the same kind of node: a node made by a heading has no
/// value, a node made by a key line has one, and a key may have children of its own.
/// Paths use "." and "/" as separators; a leading "/" makes a path absolute, otherwise
/// it is relative to the current category. Every path component is stripped of tab,
/// space, carriage return and line feed and empty components are skipped. Names are
/// compared byte-wise and case-sensitively. New children go to the front of their
/// parent's list, so children are listed newest first.
///
/// One thread at a time; pointers returned into the tree stay valid as documented on
/// each operation.
class prop_tree {
public:
    struct prop_node {
        std::string node_name;                  ///< one path component
        std::optional<std::string> node_value;  ///< empty optional: the node holds no value
        prop_node* next_sibling = nullptr;
        prop_node* first_child = nullptr;       ///< newest child first
        prop_node* parent = nullptr;
    };

    /// Walks the names of a sibling list.
    class key_iterator {
    public:
        explicit key_iterator(const prop_node* first = nullptr) : m_node(first) {}
        /// The current node's name, then advances; NULL at the end. The text belongs to
        /// the tree and lives as long as the node.
        const char* next();

    private:
        const prop_node* m_node;  ///< node whose name the next call returns
    };

    prop_tree();
    virtual ~prop_tree();
    prop_tree(const prop_tree&) = delete;
    prop_tree& operator=(const prop_tree&) = delete;

    /// Stores `value` (stripped) under `key`. With `create` false only existing nodes
    /// are used. With `overwrite` false a key that already holds a value is left alone
    /// and the result is false. False for an empty key or a path that cannot be walked.
    bool set_value(const char* key, const char* value, bool create, bool overwrite = true);
    /// The value stored under `key`, NULL when the path names no node or the node holds
    /// no value. Valid until that key is stored again or the tree is cleared.
    const char* get_value(const char* key);
    /// Makes the category named by `path` current, creating missing nodes when `create`.
    /// False (current category unchanged) for an empty path or a missing node.
    bool set_category(const char* path, bool create);
    /// Names of the current category's children, newest first.
    key_iterator get_sub_categorys() const;
    /// True when `path` names a node that holds a value (a category made only by a
    /// heading holds none).
    bool has_category(const char* path);
    /// Path of the current category: "/" for the root, "/a/b" below it. The text belongs
    /// to the tree and is rebuilt by the next call.
    const char* get_category();
    /// Removes every node below the root; the root becomes current.
    void clear();
    /// Writes every node below the root, one line each: "<parent path>/<name> = <value> ",
    /// and the root as "/ = <value> ". A node without a value prints an empty value.
    void print(FILE* out = stdout) const;

    /// The root node (name "/").
    const prop_node& root() const { return m_root; }

private:
    /// Walks `path` from the root or the current category; NULL on an empty path or,
    /// without `create`, a missing component.
    prop_node* _get_category(const char* path, bool create);
    static prop_node* find_child(prop_node* parent, std::string_view name);
    static void free_children(prop_node* node);
    static void print_node(FILE* out, const prop_node* node, const std::string& parent_path);

    std::string m_work_buf;       ///< scratch copy of the path or value being parsed
    prop_node m_root;             ///< the root; name "/", no value
    prop_node* m_current;         ///< current category; the root after construction
    std::string m_category_path;  ///< text handed out by get_category
};

}  // namespace base_tools
