#!/usr/bin/perl
# Checks that each state record is written only by the folder that owns it: another folder changes
# a record through the owner's functions. A record is a name g_Xxx declared in a header
# (`extern XxxState& g_Xxx;`) or defined at file scope in a source file (`XxxState g_Xxx;`),
# neither const; the folder of that file owns it (a header's declaration wins over a definition
# elsewhere). A write is the record followed by members, indices or arrows and then an assignment
# (`=`, `+=`, ...) or `++`/`--`, or `++`/`--` in front of it. Each write outside the owner is
# printed as `file:line: writes g_Xxx (owned by folder/)`; any makes the check fail.
#
#   perl CheckOwners.pl <src>
use strict;
use warnings;
use File::Find;

my $root = shift or die "usage: CheckOwners.pl <src>\n";
my @files;
find(sub { push @files, $File::Find::name if /\.(cpp|h)$/ }, $root);
@files = sort @files;

sub folder_of {
  my ($file) = @_;
  my $rel = substr($file, length($root) + 1);
  $rel =~ s{/[^/]*$}{} or return '.';
  return $rel;
}

# The lines of a file without its // comments.
sub code_lines {
  my ($file) = @_;
  open(my $in, '<', $file) or die "$file: $!\n";
  my @lines = map { s{//.*$}{}r } <$in>;
  close($in);
  return @lines;
}

my (%owner, %declared);
for my $file (@files) {
  my $header = $file =~ /\.h$/;
  for (code_lines($file)) {
    next if /\b(const|constexpr)\b/;
    next unless /^(extern\s+)?[A-Za-z][\w:<>, ]*[\s&*]+(g_\w+)\s*(\{[^;]*\}|\([^;]*\))?;/;
    my $name = $2;
    next if $declared{$name} && !$header;
    $owner{$name} = folder_of($file);
    $declared{$name} = 1 if $header;
  }
}

my $path = qr/(?:\.\w+|\[[^\];]*\]|->\w+)+/;
my $failures = 0;
for my $file (@files) {
  my $folder = folder_of($file);
  my $n = 0;
  for my $line (code_lines($file)) {
    ++$n;
    my @names;
    push @names, $1 while $line =~ /(?<![\w.>])(g_\w+)$path\s*(?:[-+*\/|&^]?=(?!=)|\+\+|--)/g;
    push @names, $1 while $line =~ /(?:\+\+|--)(g_\w+)$path/g;
    for my $name (@names) {
      next unless defined $owner{$name} && $owner{$name} ne $folder;
      printf "%s:%d: writes %s (owned by %s/)\n", substr($file, length($root) + 1), $n, $name, $owner{$name};
      ++$failures;
    }
  }
}
my $count = keys %owner;
if ($failures) {
  print "owner check failed: $failures writes outside the owner folder\n";
  exit 1;
}
print "$count records, each written only by its own folder\n";
