// Linked with every object of the core, so a core file that needs anything beyond QtCore and its
// platform's libraries (a widget, say) breaks the build.
int main() {
    return 0;
}
