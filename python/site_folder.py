"""Prints the folder under an install prefix where this Python finds modules.

    site_folder.py PREFIX

/usr -> /usr/lib/python3/dist-packages (Debian), /usr/local ->
/usr/local/lib/python3.11/dist-packages, ~/.local -> the user's
site-packages; any other prefix -> PREFIX/lib/python3.X/site-packages, which
PYTHONPATH must then name.
"""
import os
import site
import sys
import sysconfig


def site_folder(prefix):
    prefix = os.path.abspath(prefix)
    folders = list(site.getsitepackages()) + [site.getusersitepackages()] + sys.path
    for folder in folders:
        relative = os.path.relpath(os.path.abspath(folder), prefix)
        if relative.startswith("lib" + os.sep) and relative.endswith(("site-packages", "dist-packages")):
            return os.path.join(prefix, relative)
    return sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})


if __name__ == "__main__":
    print(site_folder(sys.argv[1]))
