#!/usr/bin/perl
# Prints a dBase table as Perl's DBD::XBase reads it, in the plain form the
# interop tests compare (the same as tdbf_dump.pas):
#
#   xbase_dump.pl FOLDER TABLE.DBF
#       one line "<n> <FIELD> <value>" per field of every record, read through
#       DBI with DBD::XBase; text as the hex of its bytes without trailing
#       blanks, numbers as DBD::XBase gives them with a comma, logicals (which DBD::XBase
#       gives as 1 and 0) as T/F, empty for a null.
#
#   xbase_dump.pl FOLDER TABLE.DBF TAG FIELD [HEXKEY...]
#       walks the tag TAG of FOLDER/TABLE.MDX with XBase::Index, printing
#       "<n> <record number> <key as hex without trailing blanks>", then
#       searches each HEXKEY (prepare_select_eq) and prints "SEEK <hexkey>
#       <record number>" for the first entry whose key equals it, or NONE.
use strict;
use warnings;

use DBI;
use XBase;
use XBase::Index;

sub hex_of { return uc unpack('H*', $_[0]); }

sub trimmed {
  my ($s) = @_;
  $s =~ s/ +$//;
  return $s;
}

sub dump_values {
  my ($folder, $file) = @_;
  (my $table = $file) =~ s/\.DBF$//i;
  my $dbh = DBI->connect("dbi:XBase:$folder", undef, undef,
                         {RaiseError => 1, PrintError => 0, ChopBlanks => 0})
    or die "DBD::XBase no abre $folder\n";
  my $sth = $dbh->prepare("SELECT * FROM $table");
  $sth->execute;
  my @names = @{$sth->{NAME}};
  # The dBase type letter of each field: DBI's type codes do not tell a
  # logical from a number.
  my $xbase = XBase->new("$folder/$file") or die XBase->errstr;
  my %letter;
  @letter{$xbase->field_names} = $xbase->field_types;
  $xbase->close;
  my $n = 0;
  while (my $row = $sth->fetchrow_arrayref) {
    ++$n;
    for my $i (0 .. $#names) {
      my $v = $row->[$i];
      my $shown;
      if (!defined $v) {
        $shown = '';
      } elsif ($letter{$names[$i]} eq 'C') {
        $shown = hex_of(trimmed($v));
      } elsif ($letter{$names[$i]} eq 'L') {
        $shown = $v ? 'T' : 'F';
      } else {
        ($shown = $v) =~ s/\./,/;
      }
      print "$n $names[$i] $shown\n";
    }
  }
  $sth->finish;
  $dbh->disconnect;
}

sub walk_tag {
  my ($folder, $file, $tag, $field, @seeks) = @_;
  (my $base = $file) =~ s/\.DBF$//i;
  my $index = XBase::Index->new("$folder/$base.MDX", 'tag' => $tag)
    or die "XBase::Index no abre la etiqueta $tag: " . XBase::Index->errstr;
  $index->prepare_select or die $index->errstr;
  my $n = 0;
  while (my ($key, $recno) = $index->fetch) {
    ++$n;
    print "$n $recno " . hex_of(trimmed($key)) . "\n";
  }
  for my $hex (@seeks) {
    my $want = pack('H*', $hex);
    my $padded = $want . (' ' x ($index->{'active'}{'key_length'} - length $want));
    $index->prepare_select_eq($padded) or die $index->errstr;
    my ($key, $recno) = $index->fetch;
    my $found = defined $key && $key eq $padded ? $recno : 'NONE';
    print "SEEK $hex $found\n";
  }
}

if (@ARGV == 2) {
  dump_values(@ARGV);
} elsif (@ARGV >= 4) {
  walk_tag(@ARGV);
} else {
  die "uso: xbase_dump.pl CARPETA TABLA.DBF [ETIQUETA CAMPO [CLAVEHEX...]]\n";
}
