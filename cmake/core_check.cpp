// Linked with every object of the core, so a core file that needs anything beyond QtCore and
// QtDBus (a widget, say) breaks the build.
int main() {
    return 0;
}
